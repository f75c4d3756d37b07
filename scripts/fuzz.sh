#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) into build-fuzz/ and runs each
# for a bounded time, starting from the seed corpus in fuzz/corpus/. Fails on any finding.
set -euo pipefail
usage() {
  cat <<'TEXT'
usage: scripts/fuzz.sh [--time SECONDS] [--target NAME]... [--jobs N] [--no-build]
  builds every fuzz target into build-fuzz/ (clang, -DVARDEK_FUZZ=ON) and runs each one for
  SECONDS (default 30: the CI smoke run, under ten minutes on two cores with the build)
    --time SECONDS  run time of each target; for a release run hours, e.g. --time 7200
    --target NAME   run only this target (repeatable): emulator_frames cosim_lines ini_file
                    settings option_text debug_hex debug_symbols command_lines exports
    --jobs N        parallel fuzzing processes per target (default 1)
    --no-build      run what build-fuzz/ holds
  The inputs found grow build-fuzz/corpus/<target> (kept between runs); a finding is written
  to build-fuzz/findings/<target>/ and the run's log to build-fuzz/logs/<target>.log. Exit
  status 1 when any target found a crash, a sanitizer report, a leak, a hang or an overrun
  of memory. Reproduce one with: build-fuzz/fuzz/fuzz_<target> <finding file>
TEXT
}

seconds=30
jobs=1
build=1
targets=()
while (($#)); do
  case "$1" in
    --help|-h) usage; exit 0 ;;
    --time) seconds=$2; shift 2 ;;
    --target) targets+=("$2"); shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    *) echo "unknown argument: $1" >&2; usage >&2; exit 2 ;;
  esac
done
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -gt 0 ]] || { echo "--time needs seconds" >&2; exit 2; }
[[ "$jobs" =~ ^[0-9]+$ && "$jobs" -gt 0 ]] || { echo "--jobs needs a count" >&2; exit 2; }

cd "$(dirname "$0")/.."
root=$(pwd)
all=(emulator_frames cosim_lines ini_file settings option_text debug_hex debug_symbols
  command_lines exports)
((${#targets[@]})) || targets=("${all[@]}")
for t in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $t "* ]] || { echo "no fuzz target '$t'" >&2; exit 2; }
done

if ((build)); then
  command -v clang++ >/dev/null || { echo "clang++ is missing: scripts/install-deps.sh" >&2; exit 1; }
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DVARDEK_FUZZ=ON -DVARDEK_BUILD_TESTS=OFF "${launcher[@]}" \
    >/dev/null
  cmake --build build-fuzz -j"$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}")
fi

# The program under test must not reach the user's own settings.
export VARDEK_PREFIX="$root/build-fuzz/prefix"
mkdir -p "$VARDEK_PREFIX"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:handle_abort=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
for t in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$t"
  findings="build-fuzz/findings/$t"
  log="build-fuzz/logs/$t.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  echo "== fuzz_$t: ${seconds} s"
  # -timeout: one input that runs this long is a hang; -rss_limit_mb: a memory overrun.
  parallel=()
  ((jobs > 1)) && parallel=(-jobs="$jobs" -workers="$jobs")
  status=0
  "build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 "${parallel[@]}" -artifact_prefix="$findings/" \
    "$corpus" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  # With -jobs, libFuzzer writes each worker's log to fuzz-N.log in the current folder.
  if ((jobs > 1)); then
    cat fuzz-*.log >>"$log" 2>/dev/null || true
    rm -f fuzz-*.log
  fi
  if ((status != 0)) || grep -qE '^(==[0-9]+==ERROR|SUMMARY: |.*runtime error:)' "$log"; then
    failed+=("$t")
    echo "!! fuzz_$t found a fault (exit $status); log: $log, inputs: $findings/"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20 || true
  else
    grep -E '^stat::number_of_executed_units|^Done [0-9]+ runs' "$log" | tail -2 || true
  fi
done
if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "fuzzing: no findings in ${#targets[@]} targets"
