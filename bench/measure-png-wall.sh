#!/usr/bin/env bash
# Whole-process figures of the headless measurer's picture: wall time of
# `klanquist-measure --analysis linear-impulse` on the pass-through reference plug-in without and
# with `--png` (the linear view painted in software and encoded), runs interleaved so that both
# see the same load, median of five each after one warm-up run of each. No display is used.
#
# Usage: bench/measure-png-wall.sh [build folder]     (default: build-bench next to bench/)
# Prints "figure measure_linear_wall_ms <median> ms" and "figure measure_png_wall_ms <median> ms".
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build-bench}

ninja -C "$build" klanquist_measure klanquist_reference_lv2 >&2

program=$build/klanquist-measure
lv2dir=$build/testplugins/lv2
picture=$(mktemp --suffix=.png)
trap 'rm -f "$picture"' EXIT

run() { env -u DISPLAY "$program" --plugin urn:klanquist:reference:thru --lv2-path "$lv2dir" --analysis linear-impulse "$@" >/dev/null; }
milliseconds() { local start end; start=$(date +%s%N); run "$@"; end=$(date +%s%N); echo $(( (end - start) / 1000000 )); }

run
run --png "$picture"
plain=()
withPicture=()
for _ in 1 2 3 4 5; do
    plain+=($(milliseconds))
    withPicture+=($(milliseconds --png "$picture"))
done

median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
echo "without --png: $(printf '%s\n' "${plain[@]}" | sort -n | tr '\n' ' ')" >&2
echo "with --png:    $(printf '%s\n' "${withPicture[@]}" | sort -n | tr '\n' ' ')" >&2
echo "figure measure_linear_wall_ms $(median "${plain[@]}") ms"
echo "figure measure_png_wall_ms $(median "${withPicture[@]}") ms"
