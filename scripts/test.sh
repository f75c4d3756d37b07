#!/usr/bin/env bash
# Fresh-machine test command: installs what is missing, builds with warnings as errors,
# runs every test, then runs the suite once more under AddressSanitizer and UBSan.
set -euo pipefail
if [[ "${1:-}" == "--help" ]]; then
  echo "usage: scripts/test.sh [--quick]"
  echo "  builds into build/ and build-asan/ and runs the whole test suite in both;"
  echo "  --quick skips the sanitizer pass"
  exit 0
fi
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARDEK_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
[[ "${1:-}" == "--quick" ]] && exit 0
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVARDEK_WERROR=ON -DVARDEK_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
