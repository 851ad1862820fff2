#!/usr/bin/env bash
# Configures and builds Klanquist into build/ (or the folder given as $1).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLANQUIST_BUILD_BENCH=OFF > /dev/null
ninja -C "$build" -j"$(nproc)"
