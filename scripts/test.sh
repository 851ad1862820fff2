#!/usr/bin/env bash
# Installs what is missing, checks the include graph, builds everything and runs the whole test suite.
# GUI tests get their own X server (Xvfb with GLX; Mesa's llvmpipe renders OpenGL).
# Then the engine's tests under ThreadSanitizer and the GUI tests under AddressSanitizer
# (scripts/sanitizer-tests.sh); KLANQUIST_SKIP_SANITIZERS=1 leaves them out.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KLANQUIST_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
python3 "$root/scripts/check-includes.py"
"$root/scripts/build.sh" "$build"

(cd "$build" && xvfb-run -a -s "-screen 0 1600x1200x24 +extension GLX -noreset" \
    ctest --output-on-failure --timeout 600 -j"$(nproc)" "$@")

if [[ "${KLANQUIST_SKIP_SANITIZERS:-0}" != 1 ]]; then
    "$root/scripts/sanitizer-tests.sh"
fi
