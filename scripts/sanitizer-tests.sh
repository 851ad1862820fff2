#!/usr/bin/env bash
# Builds and runs, each in its own build folder:
#   - the engine's tests under ThreadSanitizer (its stress test changes modes and parameters
#     while other threads read results; outside the sanitizer it proves little);
#   - the program's in-process GUI tests (app and views) under AddressSanitizer with the leak
#     checker (use after free at exit, leaked components).
# Only the targets each run needs are built. Call after scripts/setup.sh; the GUI run needs
# an X server with GLX, which this script starts with xvfb-run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tsan="${KLANQUIST_TSAN_BUILD_DIR:-$root/build-tsan}"
asan="${KLANQUIST_ASAN_BUILD_DIR:-$root/build-asan}"
jobs="$(nproc)"

# -O1 -g1: line tables for the reports at a fraction of the compile time of full debug info.
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DKLANQUIST_BUILD_BENCH=OFF)

echo "== ThreadSanitizer: engine tests"
cmake -S "$root" -B "$tsan" "${common[@]}" -DKLANQUIST_SANITIZE=thread \
      -DKLANQUIST_TEST_FOLDERS=engine -DKLANQUIST_HOSTED_FORMATS=LV2 > /dev/null
ninja -C "$tsan" -j"$jobs" engine_tests
(cd "$tsan" && TSAN_OPTIONS="second_deadlock_stack=1" \
    ctest -L engine --output-on-failure --timeout 900 -j"$jobs")

echo "== AddressSanitizer and leak checker: GUI tests of app and views"
cmake -S "$root" -B "$asan" "${common[@]}" -DKLANQUIST_SANITIZE=address \
      "-DKLANQUIST_TEST_FOLDERS=app;views" > /dev/null
ninja -C "$asan" -j"$jobs" app_gui_tests views_tests
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
for binary in "$asan/tests/app/app_gui_tests" "$asan/tests/views/views_tests"; do
    (cd "$asan" && xvfb-run -a -s "-screen 0 1600x1200x24 +extension GLX -noreset" "$binary")
done
