#!/usr/bin/env bash
# Fresh-machine test command: installs what is missing, builds with warnings as errors,
# runs every test, runs the suite once more as an ordinary user (the way a user runs the
# driver: root ignores a tty's exclusive flag and file permissions), runs it under
# AddressSanitizer and UBSan, and runs the tests that use two threads under ThreadSanitizer.
# Between them: the Windows builds, tested under wine.
set -euo pipefail
if [[ "${1:-}" == "--help" ]]; then
  echo "usage: scripts/test.sh [--quick]"
  echo "  builds into build/ and runs the whole test suite, as this user and, when run as root,"
  echo "  once more as the ordinary user \$VARDEK_TEST_USER (default vardek-test, created when"
  echo "  missing); then the suite under ASan/UBSan in build-asan/ and the two-thread tests"
  echo "  under TSan in build-tsan/, then a smoke run of the fuzz targets (scripts/fuzz.sh); and"
  echo "  the Windows builds and their tests under wine (scripts/windows-test.sh); --quick skips"
  echo "  the Windows and sanitizer passes and the fuzzing"
  exit 0
fi
cd "$(dirname "$0")/.."
# What each phase costs, printed as it ends and once more at the end.
phases=()
phase_start=$SECONDS
phase() {
  phases+=("$(printf '%5d s  %s' $((SECONDS - phase_start)) "$1")")
  echo "== phase done in $((SECONDS - phase_start)) s: $1"
  phase_start=$SECONDS
}
trap '((${#phases[@]})) && printf "== phase times\n" && printf "%s\n" "${phases[@]}"' EXIT
scripts/install-deps.sh
phase "missing packages"
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARDEK_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
phase "native build"
ctest --test-dir build --output-on-failure -j"$jobs"
phase "native suite"

# The whole suite once more as an ordinary user.
if [[ $(id -u) -eq 0 ]]; then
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
else
  echo "running as $(id -un), an ordinary user: the run above was the ordinary-user run"
fi
[[ "${1:-}" == "--quick" ]] && exit 0

# The Windows deliverables, cross-built: their exports and imports, the ZIP users install, and
# their unit, dialog and whole-session tests under wine.
scripts/windows-test.sh
phase "Windows builds, package and tests under wine"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVARDEK_WERROR=ON -DVARDEK_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
phase "ASan/UBSan build and suite"

# The tests that use two threads (run control and the stop from a second thread, the
# exchanges, the emulator stand-in, the command log and the link lifetime, three host threads
# on one session through the deliverable) under TSan.
tsan_tests=(tests/emulator/emulator_link_tests tests/link/link_tests tests/sim/emu/vardek_emu_tests
  tests/host/run_control_tests tests/host/memory_register_tests
  tests/host/concurrent_session_tests)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARDEK_WERROR=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
cmake --build build-tsan -j"$jobs" --target $(for t in "${tsan_tests[@]}"; do basename "$t"; done)
for t in "${tsan_tests[@]}"; do
  echo "== ThreadSanitizer: $t"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "build-tsan/$t" --gtest_brief=1
done
phase "TSan build and tests"

# Every fuzz target for a bounded time; any finding fails the run.
scripts/fuzz.sh
phase "fuzz smoke run"
