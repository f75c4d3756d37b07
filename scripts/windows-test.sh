#!/usr/bin/env bash
# The Windows deliverables: cross-builds them from the same sources, checks what the DLLs export
# and import, and runs Windows sessions under wine against the target side running natively
# (vardek-emu on a pseudo-terminal mapped to a COM port of the wine prefix, vardek-cosim over
# loopback TCP). Needs the native build in build/ (the stand-ins and the examples).
set -euo pipefail
sessions=1
if [[ "${1:-}" == "--no-sessions" ]]; then
  sessions=0
  shift
fi
if [[ "${1:-}" == "--help" ]]; then
  cat <<'EOF'
usage: scripts/windows-test.sh [--no-sessions]
  builds build-win32/ (32-bit, i686: the deliverables users install) and build-win64/ (the same
  sources for 64-bit Windows), checks the exports and imports of every DLL, then runs
  vardek-debug.exe under wine with each deliverable against vardek-emu and vardek-cosim from
  build/. 32-bit programs run only where the kernel runs 32-bit code: on a machine without it
  the sessions run the 64-bit build under wine64. --no-sessions skips the whole sessions.
  Ends with "N passed, M failed".
EOF
  exit 0
fi
cd "$(dirname "$0")/.."
root=$(pwd)
for tool in build/sim/emu/vardek-emu build/sim/cosim/vardek-cosim build/examples/compute.ihx; do
  [[ -e $tool ]] || { echo "windows-test: $tool is missing: build natively first"; exit 1; }
done

export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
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
    -DVARDEK_WERROR=ON -DVARDEK_BUILD_TESTS=$tests >/dev/null
  cmake --build "$dir" -j"$(nproc)"
done

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "[  PASSED  ] $1"; }
fail() { failed=$((failed + 1)); echo "[  FAILED  ] $1"; }

# ---- What the DLLs export and import -----------------------------------------------------------
exports_of() { "$1-objdump" -p "$2" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' '; }
imports_of() { "$1-objdump" -p "$2" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u; }
driver_exports="AG_AllReg AG_BpInfo AG_BreakFunc AG_GoStep AG_HistFunc AG_Init AG_MemAcc AG_MemAtt AG_RegAcc AG_Serial DllUv3Cap EnumUv351 "
socket_exports="sockAcceptServer sockCloseSocket sockGetLine sockLastError sockMakeServer sockPutLine sockSetTimeout "
system_dlls="ADVAPI32.DLL COMCTL32.DLL COMDLG32.DLL GDI32.DLL KERNEL32.DLL MSVCRT.DLL USER32.DLL WS2_32.DLL"
for pair in i686:win32 x86_64:win64; do
  triple="${pair%:*}-w64-mingw32"
  dir="build-${pair#*:}"
  for dll in "$dir/src/Vardek_5V.dll:$driver_exports" "$dir/src/Vardek_3V3.dll:$driver_exports" \
             "$dir/socketutil/libSocketUtil.dll:$socket_exports"; do
    file=${dll%%:*}
    want=${dll#*:}
    got=$(exports_of "$triple" "$file")
    [[ "$got" == "$want" ]] && pass "$file exports exactly: $want" ||
      fail "$file exports '$got', expected '$want'"
    foreign=$(comm -23 <(imports_of "$triple" "$file") <(tr ' ' '\n' <<<"$system_dlls" | sort))
    [[ -z "$foreign" ]] && pass "$file imports system DLLs only" ||
      fail "$file imports $(tr '\n' ' ' <<<"$foreign")"
  done
  # cdecl under plain names: a 32-bit stdcall export would carry @N.
  if "$triple-objdump" -p "$dir/src/Vardek_5V.dll" | grep -q '@[0-9]'; then
    fail "$dir: decorated export names"
  else
    pass "$dir: plain export names"
  fi
done

# ---- Under wine: the unit tests, then whole sessions --------------------------------------------
export WINEPREFIX=$root/$build/wineprefix WINEARCH=$arch WINEDEBUG=-all WINELOADER=$wine
# The server of the loader's own width (the wineserver wrapper prefers the 32-bit one).
wineserver=/usr/lib/wine/wineserver${wine##*/wine}
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)
if [[ ! -d $WINEPREFIX/drive_c ]]; then
  timeout 180 "$wine" wineboot -i >/dev/null 2>&1 || true
fi
# One server for the whole run; a closing pseudo-terminal makes it noisy.
"$wineserver" -p 2>/dev/null &
server_pid=$!
# The system's services start with the first program and keep its standard output open for
# good: start them here, with nothing of ours to hold (the tests go through wine-run.sh).
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
children=()
cleanup() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
  kill "$server_pid" 2>/dev/null || true
}
trap cleanup EXIT

# The system maps COM1 to the machine's own serial line; the scan below must not write to it.
for n in 1 2 3 4; do ln -sfn /nonexistent/vardek-no-port "$WINEPREFIX/dosdevices/com$n"; done

work=$(mktemp -d)
winpath() { echo "Z:${1//\//\\}"; }
program=$(winpath "$root/build/examples/compute.ihx")
script=$(winpath "$root/examples/demo.vdb")
ini=$WINEPREFIX/drive_c/Tavmor/Vardek.ini

expect() {  # expect NAME FILE TEXT...
  local name=$1 file=$2 missing=()
  shift 2
  for text in "$@"; do grep -qF -- "$text" "$file" || missing+=("$text"); done
  ((${#missing[@]} == 0)) && pass "$name" || { fail "$name: missing ${missing[*]}"; sed 's/^/    /' "$file" | tail -40; }
}

if ((sessions)); then
for variant in 5V 3V3; do
  port=5
  rm -f "$ini"
  project_dir=$WINEPREFIX/drive_c/project-$variant
  rm -rf "$project_dir"
  mkdir -p "$project_dir"
  if [[ $variant == 5V ]]; then
    # One emulator for both deliverables: a pseudo-terminal that closes while wine's server
    # holds it hangs the server up, and the sessions after it lose bytes.
    build/sim/emu/vardek-emu --prefix "$WINEPREFIX" --port $port >"$work/emu.log" 2>&1 &
    children+=("$!")
    for _ in $(seq 100); do grep -q "vardek-emu ready" "$work/emu.log" && break; sleep 0.1; done
  fi
  flags=()
  [[ $variant == 3V3 ]] && flags+=(--3v3)
  status=0
  (cd "$root/$build/tools" && timeout 180 "$wine" vardek-debug.exe "${flags[@]}" --port COM$port \
    --project "C:\\project-$variant" --log --go-timeout 20 --batch "$script" "$program") \
    >"$work/session-$variant.out" 2>&1 || status=$?
  [[ $status == 0 ]] && pass "$variant session under wine ends cleanly" ||
    { fail "$variant session under wine: status $status"; tail -30 "$work/session-$variant.out"; }
  expect "$variant connects, downloads, runs to a breakpoint and reads memory" "$work/session-$variant.out" \
    "Init target successfully." "Flash Erase Done." "Flash Verify Done: 277 bytes verified." \
    "Breakpoint 1, 0x007A <done>" "checksum = 13048 (0x32F8)" "Breakpoint 2, 0x007B <compute>" \
    "rounds = 3 (0x03)" "Disconnected."
  expect "$variant session writes the INI file" "$ini" "ComPort=$port" "DebugType=0" "LogCmd=1"
  expect "$variant session writes the command log" "$project_dir/CmdLog_Tavmor Driver.txt" \
    "Target Connected:Com$port" "Target Closed."
done

# The configured port is missing: the connect scans COM1, COM2, ... and finds the emulator.
rm -f "$ini" "$WINEPREFIX/dosdevices/com7"
ln -sfn /nonexistent/vardek-no-port "$WINEPREFIX/dosdevices/com1"
build/sim/emu/vardek-emu --prefix "$WINEPREFIX" --port 2 >"$work/emu-scan.log" 2>&1 &
children+=("$!")  # left running until the end, for the same reason as above
for _ in $(seq 100); do grep -q "vardek-emu ready" "$work/emu-scan.log" && break; sleep 0.1; done
mkdir -p "$WINEPREFIX/drive_c/project-scan"
printf 'connect\ndisconnect\n' >"$work/scan.vdb"
status=0
(cd "$root/$build/tools" && timeout 180 "$wine" vardek-debug.exe --port COM7 --log \
  --project 'C:\project-scan' --batch "$(winpath "$work/scan.vdb")") >"$work/session-scan.out" 2>&1 ||
  status=$?
[[ $status == 0 ]] && pass "scan session under wine ends cleanly" ||
  { fail "scan session under wine: status $status"; tail -30 "$work/session-scan.out"; }
expect "the scan finds the emulator on COM2 and remembers it" "$ini" "ComPort=2"
expect "the scan's connect is logged" "$WINEPREFIX/drive_c/project-scan/CmdLog_Tavmor Driver.txt" \
  "Target Connected:Com2"

# The co-simulation link through libSocketUtil.dll: the driver listens, the peer runs natively.
cosim_port=$((40000 + RANDOM % 20000))
rm -f "$ini"
# The peer starts with the program in its code memory: a download over this link has no
# read-back verify.
build/sim/cosim/vardek-cosim --port $cosim_port --program build/examples/compute.ihx \
  >"$work/cosim.log" 2>&1 &
peer=$!
children+=("$peer")
printf 'connect\nbreak done\ngo\nprint rounds\ndisconnect\n' >"$work/cosim.vdb"
status=0
(cd "$root/$build/tools" && timeout 180 "$wine" vardek-debug.exe --cosim --no-peer \
  --cosim-port $cosim_port --go-timeout 20 --batch "$(winpath "$work/cosim.vdb")" "$program") \
  >"$work/session-cosim.out" 2>&1 || status=$?
kill "$peer" 2>/dev/null || true
wait "$peer" 2>/dev/null || true
[[ $status == 0 ]] && pass "co-simulation session under wine ends cleanly" ||
  { fail "co-simulation session under wine: status $status"; tail -30 "$work/session-cosim.out"; }
expect "co-simulation session runs to a breakpoint" "$work/session-cosim.out" "Breakpoint 1," "rounds = 1 (0x01)"
expect "co-simulation session writes the INI file" "$ini" "DebugType=1" "ComPort=$cosim_port"

fi

# Then the unit tests that need no pseudo-terminal, each program one CTest entry.
if ctest --test-dir "$build" --output-on-failure --timeout 300 >"$root/$build/ctest.log" 2>&1; then
  pass "unit tests under wine ($(grep -o '[0-9]* tests passed' "$root/$build/ctest.log" || true))"
else
  fail "unit tests under wine"
  tail -60 "$root/$build/ctest.log"
fi

rm -rf "$work"
echo "windows: $passed passed, $failed failed"
((failed == 0))
