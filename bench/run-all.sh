#!/usr/bin/env bash
# Runs every benchmark and prints one table: measure, baseline, median ratio, spread, goal,
# met or not. See --help.
set -u -o pipefail

usage() {
  cat <<'EOF'
Usage: bench/run-all.sh [options]

Runs every benchmark of bench/ and prints one table of their results: what is measured,
against which baseline, the median ratio (or value) of interleaved rounds, its spread (10th
to 90th percentile, or lowest to highest with few rounds), the goal, and whether the median
meets it. Rows without a goal compare with a second baseline that tells the driver's own
cost apart from the machine's.

Options:
  --full             the rounds of the figures in the README (about 20 minutes, most of it
                     the flash downloads and a 10-minute soak); default: short rounds (about
                     4 minutes, a 1-minute soak)
  --build            configure and build the benchmarks first (Release, -j2)
  --build-dir DIR    where the benchmarks are built (default: build-bench)
  --only LIST        run only these, comma-separated: exchange, simulator, memory, settings,
                     download, stop, cosim, soak
  --soak-seconds N   length of the soak (default 60, or 600 with --full)
  --markdown         print the table as Markdown, with the machine it ran on
  -h, --help         this text

Each benchmark's whole output is kept in DIR/bench-logs/NAME.log. The exit status is 0 when
every goal is met, 1 when one is not or a benchmark failed. The machine is shared: compare
the load averages printed before and after; run the README figures when the load is low.
EOF
}

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$root/build-bench
full=0
build=0
only=""
soak_seconds=""
markdown=0
while [ $# -gt 0 ]; do
  case $1 in
    --full) full=1 ;;
    --build) build=1 ;;
    --build-dir) build_dir=$(cd "$2" 2>/dev/null && pwd || echo "$2"); shift ;;
    --only) only=$2; shift ;;
    --soak-seconds) soak_seconds=$2; shift ;;
    --markdown) markdown=1 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "run-all.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
[ -n "$soak_seconds" ] || soak_seconds=$([ $full = 1 ] && echo 600 || echo 60)

if [ $build = 1 ]; then
  cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVARDEK_BUILD_BENCH=ON \
    -DVARDEK_BUILD_TESTS=OFF >/dev/null || exit 1
  cmake --build "$build_dir" -j2 >/dev/null || exit 1
fi

# name | program under DIR/bench | short arguments | full arguments
benchmarks=(
  "exchange|emulator/emulator_exchange_bench|21|61"
  "simulator|sim/vardek_sim_bench|3|7"
  "memory|host/host_session_memory_bench|3|5"
  "settings|host/host_settings_bench|1 100|3 100"
  "download|host/host_download_bench|1|3"
  "stop|host/host_stop_latency_bench|2 10|5 20"
  "cosim|cosim/cosim_command_bench|21|61"
  "soak|soak/vardek_soak_bench|--seconds $soak_seconds --report 60|--seconds $soak_seconds --report 60"
)

wanted() {
  [ -z "$only" ] && return 0
  case ",$only," in *",$1,"*) return 0 ;; esac
  return 1
}

logs=$build_dir/bench-logs
mkdir -p "$logs"
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
failed=0
for entry in "${benchmarks[@]}"; do
  IFS='|' read -r name program short long <<<"$entry"
  wanted "$name" || continue
  binary=$build_dir/bench/$program
  args=$([ $full = 1 ] && echo "$long" || echo "$short")
  if [ ! -x "$binary" ]; then
    printf '%s\t-\t-\t-\t-\tnot built (bench/run-all.sh --build)\n' "$name" >>"$rows"
    failed=1
    continue
  fi
  echo "running $name: $program $args" >&2
  # A benchmark may end with status 1 for a goal it missed; its rows say so.
  # shellcheck disable=SC2086  # the arguments are words
  (cd "$(dirname "$binary")" && "./$(basename "$binary")" $args) >"$logs/$name.log" 2>&1
  if ! grep -q '^BENCH-ROW' "$logs/$name.log"; then
    printf '%s\t-\t-\t-\t-\tfailed (%s)\n' "$name" "$logs/$name.log" >>"$rows"
    failed=1
    continue
  fi
  grep '^BENCH-ROW' "$logs/$name.log" | cut -f2- >>"$rows"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

cpu=$(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -1)
machine="${cpu:-unknown CPU}, $(nproc) cores, $(free -g 2>/dev/null | awk '/^Mem:/ {print $2 " GiB"}'), Linux $(uname -r)"
header=$'measure\tbaseline\tmedian\tspread\tgoal\tmet'
if [ $markdown = 1 ]; then
  echo "Run $started ($([ $full = 1 ] && echo full || echo short) rounds) on $machine;"
  echo "load average $load_before before, $load_after after."
  echo
  { echo "$header"; cat "$rows"; } | awk -F'\t' '
    { line = "|"; for (i = 1; i <= 6; ++i) line = line " " $i " |"; print line }
    NR == 1 { print "|---|---|---|---|---|---|" }'
else
  echo "machine: $machine"
  echo "started $started, load average $load_before; at the end $load_after"
  echo "rounds: $([ $full = 1 ] && echo full || echo short); logs in $logs"
  echo
  { echo "$header"; cat "$rows"; } | column -t -s $'\t'
fi
if [ $failed = 1 ] || grep -q $'\tNOT met$' "$rows"; then exit 1; fi
exit 0
