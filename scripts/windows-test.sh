#!/usr/bin/env bash
# The Windows deliverables: cross-builds them from the same sources, checks what the DLLs export
# and import, packs and checks the ZIP users install, and runs the Windows build's tests under
# wine: the unit tests, the dialogs, and the whole sessions against the target side running
# natively (vardek-emu on a pseudo-terminal mapped to a COM port of the wine prefix,
# vardek-cosim over loopback TCP). Needs the native build in build/ (the stand-ins and the
# examples).
set -euo pipefail
sessions=1
if [[ "${1:-}" == "--no-sessions" ]]; then
  sessions=0
  shift
fi
if [[ "${1:-}" == "--help" ]]; then
  cat <<'EOF'
usage: scripts/windows-test.sh [--no-sessions]
  builds build-win32/ (32-bit, i686: the deliverables users install; only the DLLs) and
  build-win64/ (the same sources for 64-bit Windows, with the tests), checks the exports and
  imports of every DLL, makes build-win32/Vardek-VERSION-win32.zip with CPack and checks it
  unpacked, then runs the Windows build's CTest entries under wine: the unit tests, the
  dialogs, and the whole sessions (windows_session_*: vardek-debug.exe with each deliverable
  against vardek-emu and vardek-cosim from build/). 32-bit programs run only where the kernel
  runs 32-bit code: elsewhere the tests run the 64-bit build under wine64. --no-sessions
  leaves the whole sessions out. Ends with "N passed, M failed".
EOF
  exit 0
fi
cd "$(dirname "$0")/.."
root=$(pwd)
for tool in build/sim/emu/vardek-emu build/sim/cosim/vardek-cosim build/examples/compute.ihx; do
  [[ -e $tool ]] || { echo "windows-test: $tool is missing: build natively first"; exit 1; }
done
source scripts/dll-checks.sh

# Where 32-bit programs run, the 32-bit build is the one tested; elsewhere the 64-bit one.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  wine=/usr/lib/wine/wine; build=build-win32; arch=win32
else
  echo "note: this kernel runs no 32-bit programs; the Windows tests run the 64-bit build under wine64"
  wine=/usr/lib/wine/wine64; build=build-win64; arch=win64
fi
for dir in build-win32 build-win64; do
  toolchain=cmake/mingw-i686.cmake
  [[ $dir == build-win64 ]] && toolchain=cmake/mingw-x86_64.cmake
  tests=OFF
  [[ $dir == "$build" ]] && tests=ON
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=$toolchain -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARDEK_WERROR=ON -DVARDEK_BUILD_TESTS=$tests -DVARDEK_NATIVE_BUILD="$root/build" >/dev/null
  if [[ $tests == ON ]]; then
    cmake --build "$dir" -j"$(nproc)"
  else
    # Only what the static checks and the package need.
    cmake --build "$dir" -j"$(nproc)" --target Vardek_5V Vardek_3V3 SocketUtil
  fi
done

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "[  PASSED  ] $1"; }
fail() { failed=$((failed + 1)); echo "[  FAILED  ] $1"; }

# ---- What the DLLs export and import -----------------------------------------------------------
for dir in build-win32 build-win64; do
  for dll in "$dir/src/Vardek_5V.dll:$driver_exports" "$dir/src/Vardek_3V3.dll:$driver_exports" \
             "$dir/socketutil/libSocketUtil.dll:$socket_exports"; do
    file=${dll%%:*}
    want=${dll#*:}
    got=$(exports_of "$file")
    [[ "$got" == "$want" ]] && pass "$file exports exactly: $want" ||
      fail "$file exports '$got', expected '$want'"
    foreign=$(foreign_imports_of "$file")
    [[ -z "$foreign" ]] && pass "$file imports system DLLs only" ||
      fail "$file imports $(tr '\n' ' ' <<<"$foreign")"
  done
  # cdecl under plain names: a 32-bit stdcall export would carry @N.
  [[ -z $(decorated_exports_of "$dir/src/Vardek_5V.dll") ]] && pass "$dir: plain export names" ||
    fail "$dir: decorated export names"
done

# ---- The package users install -----------------------------------------------------------------
rm -f build-win32/Vardek-*.zip
if (cd build-win32 && cpack -G ZIP >cpack.log 2>&1); then
  package=$(ls build-win32/Vardek-*-win32.zip)
  pass "CPack made $package"
  scripts/check-windows-package.sh "$package" >build-win32/package-check.log 2>&1 &&
    pass "$package unpacked holds what users install" ||
    { fail "$package unpacked"; cat build-win32/package-check.log; }
else
  fail "CPack made no package"
  cat build-win32/cpack.log
fi

# ---- Under wine: the Windows build's tests -----------------------------------------------------
export WINEPREFIX=$root/$build/wineprefix WINEARCH=$arch WINEDEBUG=-all WINELOADER=$wine
export WINEDLLOVERRIDES="mscoree,mshtml="
# One server for the whole run, started so that it can own no terminal.
scripts/wine-server.sh start
trap 'scripts/wine-server.sh stop' EXIT
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  timeout 300 "$wine" wineboot -i </dev/null >/dev/null 2>&1 || true
fi
# The system's services start with the first program and keep its standard output open for
# good: start them here, with nothing of ours to hold (the tests go through wine-run.sh).
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true

filter=()
((sessions)) || filter=(-LE session)
if ctest --test-dir "$build" --output-on-failure --timeout 300 "${filter[@]}" \
    >"$root/$build/ctest.log" 2>&1; then
  pass "tests under wine ($(grep -o '[0-9]* tests passed.*' "$root/$build/ctest.log" || true))"
else
  fail "tests under wine"
  tail -80 "$root/$build/ctest.log"
fi
grep -E '^ *[0-9]+/[0-9]+ Test' "$root/$build/ctest.log" || true

echo "windows: $passed passed, $failed failed"
((failed == 0))
