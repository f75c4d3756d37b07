#!/usr/bin/env bash
# The driver's portable code at 32 bits: builds the driver and the unit tests that need no
# pseudo-terminal for 32-bit Linux (-m32) and runs them, natively where the kernel runs 32-bit
# code and otherwise under qemu-i386 user emulation. This catches what pointer and size_t
# width change in the code that the 32-bit Windows deliverables share.
set -euo pipefail
if [[ "${1:-}" == "--help" ]]; then
  cat <<'TEXT'
usage: scripts/test-i386.sh
  builds build-i386/ with cmake/linux-i386.cmake (g++ -m32, GoogleTest from its sources) and
  runs the platform, settings, link, host, ui and co-simulation unit tests in it. Where the kernel
  refuses 32-bit programs, qemu-i386-static is registered with binfmt_misc (needs root; the
  entry stays for later runs). Ends with "N passed, M failed".
TEXT
  exit 0
fi
cd "$(dirname "$0")/.."
tests=(tests/platform/platform_tests tests/link/link_tests tests/host/host_tests
  tests/host/memory_register_tests tests/host/run_control_tests tests/ui/ui_tests
  tests/settings/settings_tests
  tests/cosim/cosim_link_tests tests/cosim/socketutil_tests tests/cosim/cosim_deliverable_tests)

# libedit has no 32-bit library here, and the debugger is not built: only its path is named.
cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARDEK_WERROR=ON -DVARDEK_EDITLINE_LIBRARY=edit \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
cmake --build build-i386 -j"$(nproc)" --target $(for t in "${tests[@]}"; do basename "$t"; done)

# Does this kernel run the programs just built?
runs() { "build-i386/${tests[0]}" --gtest_list_tests >/dev/null 2>&1; }
if ! runs; then
  binfmt=/proc/sys/fs/binfmt_misc
  if [[ $(id -u) -ne 0 ]]; then
    echo "test-i386: this kernel runs no 32-bit programs, and registering qemu-i386 needs root" >&2
    exit 1
  fi
  [[ -x /usr/bin/qemu-i386-static ]] || { echo "test-i386: qemu-user-static is missing" >&2; exit 1; }
  [[ -e $binfmt/register ]] || mount -t binfmt_misc binfmt_misc "$binfmt"
  if [[ ! -e $binfmt/qemu-i386 ]]; then
    # i386 ELF programs (executables and position-independent ones); F: the interpreter is
    # opened now, so that it serves in every mount namespace.
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    echo ":qemu-i386:M::$magic:$mask:/usr/bin/qemu-i386-static:F" >"$binfmt/register"
  fi
  runs || { echo "test-i386: 32-bit programs still do not run" >&2; exit 1; }
  echo "note: this kernel runs no 32-bit code; the tests run under qemu-i386 user emulation"
fi

passed=0 failed=0
for t in "${tests[@]}"; do
  echo "== 32-bit: $t"
  if "build-i386/$t" --gtest_brief=1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "i386: $passed passed, $failed failed"
((failed == 0))
