#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer + AddressSanitizer + UndefinedBehaviorSanitizer) in
# build/fuzz, makes their seeds with the project's own writers and runs the targets side by side.
#   scripts/fuzz.sh [seconds-per-target] [target...]     (default: 60 s, every target)
# Targets: ObjectDataXml Calibrations MediaFileName MetadataPacket ImageBuffer. Each keeps its
# corpus in build/fuzz/corpus/<target>; a finding is written to build/fuzz/findings/ and fails
# the run.
set -euo pipefail
source "$(dirname "$0")/env.sh"

all=(ObjectDataXml Calibrations MediaFileName MetadataPacket ImageBuffer)
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
for t in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $t "* ]] || { echo "unknown fuzz target: $t (known: ${all[*]})" >&2; exit 2; }
done

bash "$root/scripts/install-deps.sh"
build="$root/build/fuzz"
# Only the libraries that the targets link are built: the tests and plug-ins stay out.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DCORVANTA_BUILD_FUZZ=ON -DCORVANTA_BUILD_TESTS=OFF \
  -DCORVANTA_SANITIZE="address,undefined" >/dev/null
cmake --build "$build" -j "$jobs" --target make_seeds "${targets[@]/#/fuzz_}"

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
export HOME="$runtime"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp"

rm -rf "$build/seeds"
# FreeImage's own writers leak a little; the seeds are written once, so that is no finding.
ASAN_OPTIONS=detect_leaks=0 "$build/fuzzbin/make_seeds" "$build/seeds"
mkdir -p "$build/findings" "$build/logs"

declare -A pids
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/seeds/$t"
  # FreeImage allocates up to the 2 GiB size cap itself for the formats it cannot measure first.
  options=()
  [ "$t" = ImageBuffer ] && options=(-rss_limit_mb=6144 -malloc_limit_mb=2304)
  [ "$t" = ObjectDataXml ] || [ "$t" = MetadataPacket ] && options+=(-dict="$root/fuzz/xml.dict")
  "$build/fuzzbin/fuzz_$t" "$build/corpus/$t" "$build/seeds/$t" \
    -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "${options[@]}" \
    -artifact_prefix="$build/findings/$t-" >"$build/logs/$t.log" 2>&1 &
  pids[$t]=$!
done

failed=0
for t in "${targets[@]}"; do
  if wait "${pids[$t]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log")
    printf '%-15s %12s runs, no finding\n' "$t" "${runs:-?}"
  else
    failed=1
    printf '%-15s FINDING (log: %s)\n' "$t" "$build/logs/$t.log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|FUZZ_CHECK|.*runtime error)|Test unit written' "$build/logs/$t.log" | head -n 8
  fi
done
exit $failed
