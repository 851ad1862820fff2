#!/usr/bin/env bash
# Builds the benchmarks if needed and runs them all. Benchmark tables go to stderr; stdout
# ends with one line per figure, "ratio <name> <value>" or "figure <name> <value> <unit>",
# so that runs can be compared line by line.
#
# Usage: bench/run.sh [build folder]      (default: build-bench next to bench/)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build-bench}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DKLANQUIST_BUILD_BENCH=ON >&2
elif ! grep -q '^KLANQUIST_BUILD_BENCH:BOOL=ON' "$build/CMakeCache.txt"; then
    cmake -DKLANQUIST_BUILD_BENCH=ON "$build" >&2
fi

# The FFT benchmark always exists; the engine and analysis ones only where their
# libraries are part of the tree. One that does not build is reported and skipped.
targets=()
for t in fft_bench engine_bench analysis_bench views_bench child_process_bench; do
    if ninja -C "$build" -t targets all 2>/dev/null | grep -q "^$t:"; then
        if ninja -C "$build" -j2 "$t" >&2; then
            targets+=("$t")
        else
            echo "run.sh: $t does not build, skipped" >&2
        fi
    fi
done

figures=()
for t in "${targets[@]}"; do
    while IFS= read -r line; do
        case "$line" in
            "ratio "*|"figure "*) figures+=("$line") ;;
            *) printf '%s\n' "$line" >&2 ;;
        esac
    done < <(if [ "$t" = views_bench ] && [ -z "${DISPLAY:-}" ]; then
                 xvfb-run -a -s "-screen 0 1600x1200x24 +extension GLX" "$build/bench/$t" --benchmark_color=false 2>&1
             else
                 "$build/bench/$t" --benchmark_color=false 2>&1
             fi)
done

# Whole-process figure of the headless measurer (its own script builds what it needs).
if line=$("$here/measure-thd-wall.sh" "$build"); then
    figures+=("$line")
else
    echo "run.sh: measure-thd-wall.sh failed, skipped" >&2
fi

# Whole-process figures of a catalogue run on the Debian plug-ins.
if lines=$("$here/catalogue-wall.sh" "$build"); then
    while IFS= read -r line; do figures+=("$line"); done <<<"$lines"
else
    echo "run.sh: catalogue-wall.sh failed, skipped" >&2
fi

printf '%s\n' "${figures[@]}"
