#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them (all, or those named as arguments), each to its
# end even when another fails, then prints one table: every family's ours / raw ratio, the figures
# that have no raw side, and the last run's value beside each for comparison.
#   CORVANTA_BENCH_TIMEOUT  seconds one benchmark program may take (default 3600)
#   CORVANTA_BENCH_REPEATS  runs of each benchmark; the table gives their median (default 3), which
#                           a shared or virtual machine's stray slow run does not move
# Each run's JSON output, one-off figures and table stay in build/bench/results/<time>/.
set -uo pipefail
source "$(dirname "$0")/env.sh"
bash "$root/scripts/install-deps.sh" --bench || exit 1
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANTA_BUILD_TESTS=OFF -DCORVANTA_BUILD_BENCH=ON \
  >/dev/null || exit 1
benches=("$@")
targets=()
for b in "${benches[@]}"; do targets+=(--target "$b"); done
if [ ${#benches[@]} -eq 0 ]; then
  benches=($(grep -oE '^\s*corvanta_add_bench\(bench_[A-Za-z0-9_]*' "$root/bench/CMakeLists.txt" | cut -d'(' -f2 | sort))
fi
# A benchmark that does not build is reported as such; the others still build and run.
cmake --build "$build" -j "$jobs" "${targets[@]}" -- -k 0 || echo "(some targets did not build)"

results="$build/results"
previous=$(ls -d "$results"/2* 2>/dev/null | tail -n 1)
out="$results/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$out"

# Benchmarks without a window run offscreen; the movie player's shown frames need a display, and
# the start-up benchmark shows the program's main window. Without one, a private Xvfb serves.
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$out/display" ] && break
    sleep 0.1
  done
  [ -s "$out/display" ] && export DISPLAY=":$(head -n 1 "$out/display")" || echo "Xvfb did not start"
fi
displayed=" bench_NvMovieGStreamer bench_ProgramStart "

failed=()
for b in "${benches[@]}"; do
  echo "== $b"
  if [ ! -x "$build/benchbin/$b" ]; then
    echo "$b: not built"
    failed+=("$b (not built)")
    continue
  fi
  platform=offscreen
  [[ "$displayed" == *" $b "* ]] && platform=xcb
  QT_QPA_PLATFORM=$platform CORVANTA_BENCH_FIGURES="$out/$b.figures" \
    timeout -k 30 "${CORVANTA_BENCH_TIMEOUT:-3600}" "$build/benchbin/$b" --benchmark_min_time=0.2 \
    --benchmark_repetitions="${CORVANTA_BENCH_REPEATS:-3}" --benchmark_display_aggregates_only=true \
    --benchmark_out="$out/$b.json" --benchmark_out_format=json
  status=$?
  if [ $status -ne 0 ]; then
    echo "$b: exit status $status"
    failed+=("$b (exit $status)")
  fi
done

# One line per run (the median of the repeated runs): benchmark, family, variant (the arguments, e.g. "filter:0/camera_fps:30"),
# side (ours, raw, or ours for a run without sides), seconds per iteration (process CPU time for
# runs that measure it, else real or manual time), counters.
rows() {
  local b
  for b in "${benches[@]}"; do
    if [ -s "$out/$b.json" ]; then
      jq -r --arg bench "$b" '
        .benchmarks[]
        | select((.error_occurred | not) and (if (.repetitions // 1) > 1
            then .run_type == "aggregate" and .aggregate_name == "median" else .run_type == "iteration" end))
        | (.run_name | split("/")) as $parts
        | (if ($parts[1] // "") | IN("ours", "raw") then [$parts[1], $parts[2:]] else ["ours", $parts[1:]] end)
          as [$side, $rest]
        | ($rest | map(select(test("^(iterations|repeats|min_time|min_warmup_time|threads):|^(manual_time|real_time|process_time)$") | not))
          | join("/")) as $variant
        | ((if ($parts | last) == "process_time" then .cpu_time else .real_time end)
          * ({"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}[.time_unit])) as $seconds
        | [$bench, $parts[0], $variant, $side, ($seconds | tostring),
           (to_entries | map(select(.key | IN("name", "family_index", "per_family_instance_index",
              "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
              "aggregate_name", "aggregate_unit", "real_time", "cpu_time", "time_unit", "label", "error_occurred",
              "error_message") | not)
              | "\(.key)=\(.value | if type == "number" then (. * 1000 | round / 1000) else . end)")
              | join(" "))] | @tsv' "$out/$b.json" 2>/dev/null
    fi
    if [ -s "$out/$b.figures" ]; then
      awk -F'\t' -v bench="$b" '{ split($1, p, "/"); print bench "\t" p[1] "\t\t" p[2] "\t" $2 "\t" }' "$out/$b.figures"
    fi
  done
}

# bench, family with its variant, ours seconds, raw seconds, ratio, counters. A variant without a
# raw run of its own is compared with the family's raw run without arguments.
rows | awk -F'\t' '
  { key = $1 "\t" $2 ($3 == "" ? "" : " " $3)
    if ($4 == "raw") { raw[key] = $5; next }
    if (!(key in ours)) { order[++n] = key; base[key] = $1 "\t" $2 }
    ours[key] = $5; counters[key] = $6 }
  END { for (i = 1; i <= n; i++) { k = order[i]
          r = (k in raw) ? raw[k] : ((base[k] in raw) ? raw[base[k]] : "")
          ratio = (r != "" && r > 0) ? sprintf("%.3f", ours[k] / r) : ""
          print k "\t" ours[k] "\t" r "\t" ratio "\t" counters[k] } }' >"$out/summary.tsv"

awk -F'\t' -v prevfile="${previous:+$previous/summary.tsv}" '
  function show(s) {
    if (s == "") return "-"
    if (s < 1e-3) return sprintf("%.1f us", s * 1e6)
    if (s < 1) return sprintf("%.2f ms", s * 1e3)
    return sprintf("%.2f s", s)
  }
  BEGIN {
    if (prevfile != "")
      while ((getline line < prevfile) > 0) {
        split(line, f, "\t"); last[f[1] "\t" f[2]] = (f[5] != "") ? f[5] : show(f[3])
      }
    printf "\n%-26s %-44s %11s %11s %9s %9s  %s\n", "benchmark", "family", "ours", "raw", "ours/raw", "last", "counters"
  }
  { k = $1 "\t" $2
    printf "%-26s %-44s %11s %11s %9s %9s  %s\n", $1, $2, show($3), show($4), ($5 == "" ? "-" : $5),
      ((k in last) ? last[k] : "-"), $6 }' "$out/summary.tsv" | tee "$out/summary.txt"

echo
echo "Results in $out"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed: ${failed[*]}"
  exit 1
fi
