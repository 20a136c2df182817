#!/usr/bin/env bash
# The image library's tests and the basic filter plug-in's tests once more, on a build without
# sanitizers and under Valgrind's memcheck. The sanitizers see only the code we compile; memcheck
# also sees what OpenCV, FreeImage and Qt do with our buffers: reads of memory nobody wrote (the
# padding of a row, a frame taken from beside a view) and accesses outside a block. Only these
# tests and what they load are built. scripts/test.sh runs it; so may anyone, with the test
# names as arguments to run fewer.
set -euo pipefail
source "$(dirname "$0")/env.sh"

build="$root/build/memcheck"
tests=(
  tst_NvImage tst_NvCVSequence tst_NvPixelCore tst_NvPixelCoreArithmetic tst_NvPixelCoreGeometry
  tst_NvPixelCoreFilter tst_NvPixelCoreMatch tst_NvPixelCoreStatistics tst_NvPixelCoreContour
  tst_TzFilterPluginBasic tst_BasicFilters tst_StdFilterRoutines tst_TzImageFilterDegauss
  tst_TzImageFilterDistance
)
# tst_NvPixelCoreColor is left out: its time, four minutes under memcheck, goes to our own pixel
# loops, which the sanitizers see.
# An entry may name test functions after the test: the TIFF reader's written files, among them
# big-endian ones with an IPTC record, on which FreeImage's reader wrote past a block that
# AddressSanitizer does not see (its timed tests of crafted files are left to the sanitizers).
tests+=("tst_NvTiffReader writtenTiffsOpen")
[ $# -gt 0 ] && tests=("$@")

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCORVANTA_SANITIZE= >/dev/null
targets=()
for t in "${tests[@]}"; do targets+=(--target "${t%% *}"); done
cmake --build "$build" -j "$jobs" "${targets[@]}"

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime" HOME="$runtime" QT_QPA_PLATFORM=offscreen
logs="$build/memcheck-logs"
rm -rf "$logs"
mkdir -p "$logs"
export build logs root
run() {
  local test=${1%% *} functions=()
  [ "$test" != "$1" ] && read -ra functions <<<"${1#* }"
  if valgrind -q --error-exitcode=99 --suppressions="$root/scripts/valgrind.supp" --log-file="$logs/$test.log" \
    "$build/testbin/$test" "${functions[@]}" >"$logs/$test.out" 2>&1; then
    echo "memcheck: $1 passed"
  else
    echo "memcheck: $1 FAILED"
    cat "$logs/$test.out" "$logs/$test.log"
    return 1
  fi
}
export -f run
printf '%s\n' "${tests[@]}" | xargs -P "$jobs" -I{} bash -c 'run "$1"' _ {}
