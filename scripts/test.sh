#!/usr/bin/env bash
# Fresh-machine test command: installs what is missing, builds with warnings as errors and runs
# the test phases, each named so that one can be run alone. See --help.
set -euo pipefail
usage() {
  cat <<'TEXT'
usage: scripts/test.sh [PHASE...]
  installs what is missing, builds into build/ (warnings as errors) and runs these phases, all
  of them when none is named, in this order:
    --unit      the whole native suite
    --user      the whole native suite as the ordinary user $VARDEK_TEST_USER (default
                vardek-test, created when missing) when run as root: root ignores a tty's
                exclusive flag and file permissions. With both, the suite runs once, as that
                user: no test needs root. As an ordinary user --unit is that run
    --windows   the Windows builds, their package and their tests under wine
                (scripts/windows-test.sh)
    --asan      the suite under AddressSanitizer and UBSan, in build-asan/
    --tsan      the tests labelled "threads" (those where host threads meet) under
                ThreadSanitizer, in build-tsan/
    --fuzz      a smoke run of every fuzz target (scripts/fuzz.sh)
  --quick is --unit --user. Every phase but --fuzz needs build/ (built first in any case).
  What each phase took is printed as it ends and once more at the end.
TEXT
}
all_phases=(unit user windows asan tsan fuzz)
wanted=()
for arg in "$@"; do
  case "$arg" in
    -h|--help) usage; exit 0 ;;
    --quick) wanted+=(unit user) ;;
    --unit|--user|--windows|--asan|--tsan|--fuzz) wanted+=("${arg#--}") ;;
    *) echo "scripts/test.sh: unknown argument $arg (see --help)" >&2; exit 2 ;;
  esac
done
((${#wanted[@]})) || wanted=("${all_phases[@]}")
wants() { [[ " ${wanted[*]} " == *" $1 "* ]]; }

cd "$(dirname "$0")/.."
phases=()
phase_start=$SECONDS
phase() {
  phases+=("$(printf '%5d s  %s' $((SECONDS - phase_start)) "$1")")
  echo "== phase done in $((SECONDS - phase_start)) s: $1"
  phase_start=$SECONDS
}
trap '((${#phases[@]})) && printf "== phase times\n" && printf "%s\n" "${phases[@]}"' EXIT
jobs=$(nproc)

scripts/install-deps.sh
phase "missing packages"
# The same configuration as scripts/run.sh, so that running one after the other builds once.
scripts/configure.sh build
cmake --build build -j"$jobs"
phase "native build"

as_root=0
[[ $(id -u) -eq 0 ]] && as_root=1
if wants unit && { ! ((as_root)) || ! wants user; }; then
  ctest --test-dir build --output-on-failure -j"$jobs"
  phase "native suite"
fi

if wants user; then
  if ((as_root)); then
    user=${VARDEK_TEST_USER:-vardek-test}
    id "$user" >/dev/null 2>&1 || useradd --create-home --shell /usr/sbin/nologin "$user"
    home=$(getent passwd "$user" | cut -d: -f6)
    # Readable sources and build tree, and a way down to them; ctest writes its logs under
    # build/Testing, so that much belongs to the user.
    chmod -R a+rX .
    dir=$(pwd)
    while [[ "$dir" != / ]]; do chmod a+x "$dir"; dir=$(dirname "$dir"); done
    mkdir -p build/Testing
    chown -R "$user" build/Testing
    runuser -u "$user" -- env HOME="$home" ctest --test-dir build --output-on-failure -j"$jobs"
    phase "native suite as $user"
  elif ! wants unit; then
    ctest --test-dir build --output-on-failure -j"$jobs"
    phase "native suite as $(id -un), an ordinary user"
  else
    echo "running as $(id -un), an ordinary user: the native suite was the ordinary-user run"
  fi
fi

if wants windows; then
  # The Windows deliverables, cross-built: their exports and imports, the ZIP users install,
  # and their unit, dialog and whole-session tests under wine.
  scripts/windows-test.sh
  phase "Windows builds, package and tests under wine"
fi

if wants asan; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVARDEK_WERROR=ON -DVARDEK_SANITIZE=ON \
    >/dev/null
  cmake --build build-asan -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"
  phase "ASan/UBSan build and suite"
fi

if wants tsan; then
  # Only the programs of the tests labelled "threads" are built: the target vardek_thread_tests
  # depends on them.
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARDEK_WERROR=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
    -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
  cmake --build build-tsan -j"$jobs" --target vardek_thread_tests
  # Each program runs once with all its cases, as a process start costs much under TSan.
  mapfile -t programs < <(ctest --test-dir build-tsan -L '^threads$' -N -V |
    sed -n 's/^[0-9]*: Test command: \([^ ]*\) .*/\1/p' | sort -u)
  ((${#programs[@]})) || { echo "no test is labelled threads" >&2; exit 1; }
  for program in "${programs[@]}"; do
    echo "== ThreadSanitizer: $program"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$program" --gtest_brief=1
  done
  phase "TSan build and tests"
fi

if wants fuzz; then
  # Every fuzz target for a bounded time; any finding fails the run.
  scripts/fuzz.sh
  phase "fuzz smoke run"
fi
