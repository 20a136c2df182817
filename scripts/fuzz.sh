#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer + AddressSanitizer + UndefinedBehaviorSanitizer) in
# build/fuzz, makes their seeds with the project's own writers and runs the targets side by side.
#   scripts/fuzz.sh [seconds-per-target] [target...]   random fuzzing (default: 60 s, every target);
#                                                      run it whenever a change touches a reader
#   scripts/fuzz.sh --replay [target...]               runs every seed and every saved regression
#                                                      input once, nothing random (what CI runs)
# Targets: ObjectDataXml Calibrations MediaFileName MetadataPacket ImageBuffer DriverTransfer
# DecoderWall MaskOutline MeasurementRows FilterPreset Palette. Random runs keep their corpus in
# build/fuzz/corpus/<target> and fail on a finding, written to build/fuzz/findings/.
# A finding is mended in the change that found it, and its input is kept in
# fuzz/regressions/<target>/ so that every later replay runs it again.
set -euo pipefail
source "$(dirname "$0")/env.sh"

all=(ObjectDataXml Calibrations MediaFileName MetadataPacket ImageBuffer DriverTransfer DecoderWall MaskOutline
  MeasurementRows FilterPreset Palette)
replay=0
seconds=60
if [ "${1:-}" = "--replay" ]; then
  replay=1
  shift
elif [ $# -gt 0 ]; then
  seconds=$1
  shift
fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
for t in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $t "* ]] || { echo "unknown fuzz target: $t (known: ${all[*]})" >&2; exit 2; }
done

bash "$root/scripts/install-deps.sh"
build="$root/build/fuzz"
# Only what the targets need is built: the libraries they link and the plug-ins they load; the
# tests and the other plug-ins stay out.
# Line tables only: enough for a finding's stack, and a lighter build for CI's replay.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCORVANTA_BUILD_FUZZ=ON -DCORVANTA_BUILD_TESTS=OFF \
  -DCORVANTA_SANITIZE="address,undefined" >/dev/null
cmake --build "$build" -j "$jobs" --target make_seeds "${targets[@]/#/fuzz_}"

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
export HOME="$runtime"
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp"
if [ $replay = 1 ]; then
  export ASAN_OPTIONS="detect_leaks=1"
else
  # No allocation stacks while fuzzing: recording one per allocation costs the allocating targets
  # a third of their speed; a finding's replay prints them in full.
  export ASAN_OPTIONS="detect_leaks=1:malloc_context_size=0"
fi

rm -rf "$build/seeds"
# FreeImage's own writers leak a little; the seeds are written once, so that is no finding.
ASAN_OPTIONS=detect_leaks=0 "$build/fuzzbin/make_seeds" "$build/seeds"
mkdir -p "$build/findings" "$build/logs"

declare -A pids
# The wall's target starts from the image seeds.
[ -d "$build/seeds/ImageBuffer" ] && cp -r "$build/seeds/ImageBuffer" "$build/seeds/DecoderWall"
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/seeds/$t"
  options=()
  # The image targets decode under a size cap of 1 MiB. The largest block a sound image at that cap
  # needs is 2 MiB (a 32-bit grey image scaled to 8 bits through doubles); next come Qt's 32-bit
  # image of a run-length BMP (1.4 MiB), FreeImage's 64-bit PNG and libFuzzer's copy of the input
  # (1 MiB each), measured with every decoder of the reader's formats at the cap. Whatever the size
  # a TIFF states, libtiff may cut its one strip into, or list, up to a million strips when it reads
  # the directory, before the cap is checked: tables of up to 7.6 MiB, bounded by libtiff itself.
  # A block of 8 MiB is one that neither bounds: a finding, in random runs and in the replay alike.
  case $t in ImageBuffer | DriverTransfer) options=(-malloc_limit_mb=8) ;; esac
  if [ $replay = 1 ]; then
    # Given files, libFuzzer runs each of them once.
    mapfile -t inputs < <(find "$build/seeds/$t" "$root/fuzz/regressions/$t" -type f 2>/dev/null | sort)
    "$build/fuzzbin/fuzz_$t" -timeout=60 "${options[@]}" "${inputs[@]}" >"$build/logs/$t.log" 2>&1 &
  else
    case $t in
      ObjectDataXml | MetadataPacket) options+=(-dict="$root/fuzz/xml.dict") ;;
      # Each input keeps a few blocks that the next one frees (Qt frees dropped signal connections
      # at the next change, the document keeps the last image). libFuzzer takes that for a leak and
      # answers with a full leak scan per input, 17 times the input's own cost. Leaks are still
      # looked for when the run ends.
      MeasurementRows) options+=(-dict="$root/fuzz/xml.dict" -detect_leaks=0) ;;
      FilterPreset) options+=(-dict="$root/fuzz/preset.dict") ;;
    esac
    "$build/fuzzbin/fuzz_$t" "$build/corpus/$t" "$build/seeds/$t" \
      -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "${options[@]}" \
      -artifact_prefix="$build/findings/$t-" >"$build/logs/$t.log" 2>&1 &
  fi
  pids[$t]=$!
done

failed=0
for t in "${targets[@]}"; do
  if wait "${pids[$t]}"; then
    if [ $replay = 1 ]; then
      runs=$(grep -c '^Executed ' "$build/logs/$t.log" || true)
      printf '%-15s %6s inputs replayed, no finding\n' "$t" "$runs"
    else
      runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log")
      printf '%-15s %12s runs, no finding\n' "$t" "${runs:-?}"
    fi
  else
    failed=1
    printf '%-15s FINDING (log: %s)\n' "$t" "$build/logs/$t.log"
    [ $replay = 1 ] && grep '^Running: ' "$build/logs/$t.log" | tail -n 1
    grep -E '^(==[0-9]+==ERROR|SUMMARY|FUZZ_CHECK|.*runtime error)|Test unit written' "$build/logs/$t.log" | head -n 8
  fi
done
exit $failed
