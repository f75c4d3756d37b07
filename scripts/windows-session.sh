#!/usr/bin/env bash
# One whole Windows session under wine: vardek-debug.exe of a Windows build loads a deliverable
# the way the host does and works against the target side running natively, vardek-emu on a
# pseudo-terminal that the wine prefix maps to a COM port, or vardek-cosim over loopback TCP.
# Each session starts and ends its own stand-in. A CTest entry of the Windows build.
set -euo pipefail
usage() {
  cat <<'TEXT'
usage: scripts/windows-session.sh --build DIR --native DIR SESSION
  SESSION is one of
    serial   the serial layer's tests (tests/windows/serial_line_tests.exe) on COM6 and, paced
             at 600 bit/s, on COM7
    5V, 3V3  connect on COM5, erase, program and verify the compute example, run to a
             breakpoint, read registers and memory, step, a pass-counted breakpoint, disconnect;
             then the INI file and the command log are checked
    scan     the configured COM7 is missing: the connect scan finds the emulator on COM2 and
             the INI file keeps ComPort=2
    cosim    the co-simulation link through libSocketUtil.dll against vardek-cosim: connect,
             a breakpoint reached, a variable read, disconnect
  DIR is the Windows build (its tools/vardek-debug.exe) and the native build (its vardek-emu,
  vardek-cosim and examples/compute.ihx). The wine prefix is $WINEPREFIX, by default
  DIR/wineprefix, made when missing. Prints "N passed, M failed"; exits non-zero on a failure.
TEXT
}
cd "$(dirname "$0")/.."
root=$(pwd)
build= native= session=
while (($#)); do
  case "$1" in
    --help) usage; exit 0 ;;
    --build) build=$2; shift 2 ;;
    --native) native=$2; shift 2 ;;
    serial | 5V | 3V3 | scan | cosim) session=$1; shift ;;
    *) usage >&2; exit 2 ;;
  esac
done
[[ -n $build && -n $native && -n $session ]] || { usage >&2; exit 2; }
abs() { (cd "$1" && pwd); }
build=$(abs "$build") native=$(abs "$native")
debugger=$build/tools/vardek-debug.exe
emu=$native/sim/emu/vardek-emu
cosim=$native/sim/cosim/vardek-cosim
hex=$native/examples/compute.ihx
for file in "$debugger" "$emu" "$cosim" "$hex"; do
  [[ -e $file ]] || { echo "windows-session: missing $file" >&2; exit 2; }
done

# The loader of the program's width: the PE header's machine field.
pe=$(od -An -tu4 -j60 -N4 "$debugger" | tr -d ' ')
case $(od -An -tx2 -j$((pe + 4)) -N2 "$debugger" | tr -d ' ') in
  014c) export WINEARCH=win32 WINELOADER=/usr/lib/wine/wine ;;
  8664) export WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64 ;;
  *) echo "windows-session: $debugger is no x86 Windows program" >&2; exit 2 ;;
esac
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$WINELOADER
scripts/wine-server.sh start --linger 10
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  timeout 300 "$wine" wineboot -i </dev/null >/dev/null 2>&1
fi
# The system maps COM1 to COM4 to the machine's own serial lines; no session may write there.
for n in 1 2 3 4; do ln -sfn /nonexistent/vardek-no-port "$WINEPREFIX/dosdevices/com$n"; done

work=$(mktemp -d)
stand_in=
cleanup() {
  if [[ -n $stand_in ]]; then
    kill "$stand_in" 2>/dev/null || true
    wait "$stand_in" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

passed=0 failed=0
pass() { passed=$((passed + 1)); echo "[  PASSED  ] $1"; }
fail() { failed=$((failed + 1)); echo "[  FAILED  ] $1"; }
expect() {  # expect NAME FILE TEXT...
  local name=$1 file=$2 missing=()
  shift 2
  for text in "$@"; do grep -qF -- "$text" "$file" 2>/dev/null || missing+=("$text"); done
  if ((${#missing[@]} == 0)); then
    pass "$name"
  else
    fail "$name: missing ${missing[*]}"
    [[ -f $file ]] && sed 's/^/    /' "$file" | tail -40
  fi
}
winpath() { echo "Z:${1//\//\\}"; }
ini=$WINEPREFIX/drive_c/Tavmor/Vardek.ini

start_emulator() {  # start_emulator PORT
  "$emu" --prefix "$WINEPREFIX" --port "$1" >"$work/emu.log" 2>&1 &
  stand_in=$!
  for _ in $(seq 100); do
    grep -q "vardek-emu ready" "$work/emu.log" && return 0
    sleep 0.1
  done
  fail "vardek-emu did not come up on COM$1"
  cat "$work/emu.log"
  exit 1
}

debug() {  # debug NAME ARGS...: vardek-debug.exe beside its DLLs, as installed
  local name=$1 status=0
  shift
  (cd "$build/tools" && timeout 150 "$wine" vardek-debug.exe "$@") \
    </dev/null >"$work/$name.out" 2>&1 || status=$?
  if [[ $status == 0 ]]; then
    pass "$name session under wine ends cleanly"
  else
    fail "$name session under wine: status $status"
    tail -30 "$work/$name.out"
  fi
}

rm -f "$ini"
case $session in
  serial)
    start_emulator 6
    # A second one on a line paced at 600 bit/s.
    "$emu" --prefix "$WINEPREFIX" --port 7 --baud 600 >"$work/emu-slow.log" 2>&1 &
    slow=$!
    for _ in $(seq 100); do grep -q "vardek-emu ready" "$work/emu-slow.log" && break; sleep 0.1; done
    status=0
    (cd "$build/tests/windows" && VARDEK_TEST_PORT=COM6 VARDEK_TEST_SLOW_PORT=COM7 \
      timeout 150 "$wine" serial_line_tests.exe --gtest_brief=1) </dev/null >"$work/serial.out" 2>&1 ||
      status=$?
    kill "$slow" 2>/dev/null || true
    wait "$slow" 2>/dev/null || true
    if [[ $status == 0 ]] && grep -q "PASSED.*2 tests" "$work/serial.out"; then
      pass "the serial layer's tests on COM6 and COM7"
    else
      fail "the serial layer's tests on COM6 and COM7: status $status"
      tail -30 "$work/serial.out"
    fi
    ;;
  5V | 3V3)
    project=$WINEPREFIX/drive_c/project-$session
    rm -rf "$project"
    mkdir -p "$project"
    start_emulator 5
    flags=()
    [[ $session == 3V3 ]] && flags+=(--3v3)
    debug "$session" "${flags[@]}" --port COM5 --project "C:\\project-$session" --log \
      --go-timeout 20 --batch "$(winpath "$root/examples/demo.vdb")" "$(winpath "$hex")"
    expect "$session connects, downloads, runs to a breakpoint and reads memory" "$work/$session.out" \
      "Init target successfully." "Flash Erase Done." "Flash Verify Done: 277 bytes verified." \
      "Breakpoint 1, 0x007A <done>" "checksum = 13048 (0x32F8)" "Breakpoint 2, 0x007B <compute>" \
      "rounds = 3 (0x03)" "Disconnected."
    expect "$session session writes the INI file" "$ini" "ComPort=5" "DebugType=0" "LogCmd=1"
    expect "$session session writes the command log" "$project/CmdLog_Tavmor Driver.txt" \
      "Target Connected:Com5" "Target Closed."
    ;;
  scan)
    rm -f "$WINEPREFIX/dosdevices/com7"
    project=$WINEPREFIX/drive_c/project-scan
    rm -rf "$project"
    mkdir -p "$project"
    start_emulator 2
    printf 'connect\ndisconnect\n' >"$work/scan.vdb"
    debug scan --port COM7 --log --project 'C:\project-scan' --batch "$(winpath "$work/scan.vdb")"
    expect "the scan finds the emulator on COM2 and remembers it" "$ini" "ComPort=2"
    expect "the scan's connect is logged" "$project/CmdLog_Tavmor Driver.txt" "Target Connected:Com2"
    ;;
  cosim)
    port=$((40000 + RANDOM % 20000))
    # Breakpoints on this link are set in code memory, not in the flash's breakpoint slots.
    mkdir -p "$(dirname "$ini")"
    printf '[Settings]\r\nbUseFlash=0\r\n' >"$ini"
    # The peer starts with the program in its code memory: a download over this link has no
    # read-back verify.
    "$cosim" --port "$port" --program "$hex" >"$work/cosim.log" 2>&1 &
    stand_in=$!
    printf 'connect\nbreak done\ngo\nprint rounds\nprint checksum\ndisconnect\n' >"$work/cosim.vdb"
    debug cosim --cosim --no-peer --cosim-port "$port" --go-timeout 20 \
      --batch "$(winpath "$work/cosim.vdb")" "$(winpath "$hex")"
    expect "the co-simulation session runs to its breakpoint" "$work/cosim.out" \
      "Init target successfully." "Breakpoint 1, 0x007A <done>" "rounds = 1 (0x01)" \
      "checksum = 13048 (0x32F8)" "Disconnected."
    expect "the co-simulation session writes the INI file" "$ini" "DebugType=1" "ComPort=$port"
    ;;
esac
echo "windows $session session: $passed passed, $failed failed"
((failed == 0))
