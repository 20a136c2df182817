#!/usr/bin/env bash
# Installs what is missing, builds the test tree and runs every test.
#   scripts/test.sh          AddressSanitizer + UndefinedBehaviorSanitizer, every fuzz target on
#                            its seeds and saved regression inputs, and the pixel tests under
#                            Valgrind (scripts/memcheck.sh) (what CI runs)
#   scripts/test.sh --tsan   ThreadSanitizer, for the threaded code
#   scripts/test.sh --no-fuzz [ctest arguments...]   the tests alone, e.g. -R tst_NvPhotoEditor
# CORVANTA_JOBS limits the build and test parallelism of every script (default: every processor).
set -euo pipefail
source "$(dirname "$0")/env.sh"

sanitize="address,undefined"
build="$root/build/test"
fuzz=1
while [ $# -gt 0 ]; do
  case "$1" in
    --tsan) sanitize="thread"; build="$root/build/tsan"; shift ;;
    --no-fuzz) fuzz=0; shift ;;
    *) break ;;
  esac
done

bash "$root/scripts/install-deps.sh"
# -O1 and line tables only: what the sanitizers' reports need, at half the compile time of -O2 -g,
# which counts on a two-core machine.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCORVANTA_SANITIZE="$sanitize" >/dev/null
cmake --build "$build" -j "$jobs"

# Tests never touch the user's runtime folder, settings or GStreamer cache.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
export HOME="$runtime"
export GST_REGISTRY="$build/gst-registry.bin"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp"
export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp:halt_on_error=1"

# Every fuzz target replays its seeds and the saved regression inputs, each once: the targets keep
# building and every mended finding stays mended, while a submission is never failed by a new
# random finding it did not cause (random fuzzing is scripts/fuzz.sh). Then the pixel tests under
# Valgrind, for memory errors made inside the libraries the sanitizers do not see. Both go first
# so that the test summary closes the output.
if [ "$sanitize" = "address,undefined" ] && [ "$fuzz" = 1 ]; then
  bash "$root/scripts/fuzz.sh" --replay
  bash "$root/scripts/memcheck.sh"
fi

cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
