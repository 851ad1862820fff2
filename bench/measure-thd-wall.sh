#!/usr/bin/env bash
# Whole-process figure of the headless measurer: wall time of `klanquist-measure --analysis thd`
# on the pass-through reference plug-in, median of five runs after one warm-up run (which may
# have to plan the transforms and write the FFTW wisdom cache).
#
# Usage: bench/measure-thd-wall.sh [build folder]     (default: build-bench next to bench/)
# Prints "figure measure_thd_wall_ms <median> ms".
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build-bench}

ninja -C "$build" klanquist_measure klanquist_reference_lv2 >&2

program=$build/klanquist-measure
lv2dir=$build/testplugins/lv2
run() { "$program" --plugin urn:klanquist:reference:thru --lv2-path "$lv2dir" --analysis thd >/dev/null; }

run
times=()
for _ in 1 2 3 4 5; do
    start=$(date +%s%N)
    run
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000000 )))
done

printf '%s\n' "${times[@]}" | sort -n | tr '\n' ' ' >&2; echo >&2
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
echo "figure measure_thd_wall_ms $median ms"
