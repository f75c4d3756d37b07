#!/usr/bin/env bash
# The driver's dialogs under a virtual X display and wine: runs the dialog test program
# against a deliverable in a 32-bit wine prefix of its own, with one wine server for the run,
# checks the configuration file it leaves, and turns the pictures of the dialogs into PNG.
set -euo pipefail
usage() {
  cat <<'TEXT'
usage: scripts/windows-dialog-test.sh [--build DIR] [--program EXE] [--driver DLL]
                                      [--pictures DIR] [--prefix DIR] [--no-ini-check]
  runs vardek-dialog-test.exe (default DIR/tests/windows/) against Vardek_5V.dll (default
  DIR/src/) of the Windows build DIR (default build-win32) under xvfb-run and wine; the
  settings, flash download setup, options and message window dialogs open from their host
  paths, a second thread plays the user, C:\Tavmor\Vardek.ini is checked; pictures of the
  four dialogs go to --pictures (default DIR/screenshots) as PNG. The wine prefix (default
  DIR/wine-dialogs) is made when missing, 32-bit for a 32-bit program (the deliverables),
  64-bit for a 64-bit one. --no-ini-check: another program, which leaves the file as it
  found it. Exits non-zero when a check fails.
TEXT
}
cd "$(dirname "$0")/.."
build=build-win32 program= driver= pictures= prefix= check_ini=1
while (($#)); do
  case "$1" in
    --help) usage; exit 0 ;;
    --build) build=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --driver) driver=$2; shift 2 ;;
    --pictures) pictures=$2; shift 2 ;;
    --prefix) prefix=$2; shift 2 ;;
    --no-ini-check) check_ini=0; shift ;;
    *) usage >&2; exit 2 ;;
  esac
done
program=${program:-$build/tests/windows/vardek-dialog-test.exe}
driver=${driver:-$build/src/Vardek_5V.dll}
pictures=${pictures:-$build/screenshots}
prefix=${prefix:-$build/wine-dialogs}
for tool in xvfb-run wine wineserver convert; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
for file in "$program" "$driver"; do
  [[ -f "$file" ]] || { echo "missing: $file" >&2; exit 2; }
done
mkdir -p "$pictures"
abs() { (cd "$(dirname "$1")" && echo "$(pwd)/$(basename "$1")"); }
program=$(abs "$program") driver=$(abs "$driver") pictures=$(abs "$pictures")
mkdir -p "$(dirname "$prefix")"
prefix=$(abs "$prefix")
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

# The prefix's architecture is the program's: the PE header's machine field.
unset WINELOADER
pe=$(od -An -tu4 -j60 -N4 "$program" | tr -d ' ')
machine=$(od -An -tx2 -j$((pe + 4)) -N2 "$program" | tr -d ' ')
case "$machine" in
  014c) arch=win32 wine=wine ;;
  8664) arch=win64 wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
        export WINELOADER=$wine ;;
  *) echo "$program: not a Windows program for x86 (machine $machine)" >&2; exit 2 ;;
esac
export WINEPREFIX=$prefix-$arch WINEARCH=$arch WINEDEBUG=-all
# No Mono or Gecko installers: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
ini="$WINEPREFIX/drive_c/Tavmor/Vardek.ini"

# One X display and one wine server for the whole run.
status=0
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -u
  wineserver -p 2>/dev/null
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    "$1" wineboot -i >/dev/null 2>&1
    # No window manager on the virtual display: wine draws the captions and frames itself.
    "$1" reg add "HKCU\\Software\\Wine\\X11 Driver" /v Decorated /d N /f >/dev/null 2>&1
  fi
  # The symbol font of the caption buttons: wine ships it (fonts-wine) but looks for fonts in
  # the system folder and through fontconfig only; without it the buttons show letters.
  cp -n /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  # No COM ports: the connect scan then fails at once on every port.
  rm -f "$WINEPREFIX"/dosdevices/com*
  "$1" "$2" "$3" "$4"
  status=$?
  wineserver -k 2>/dev/null || true
  exit $status' run "$wine" "$program" "$(winpath "$driver")" "$(winpath "$pictures")" || status=$?

# The file as the driver left it, read on this side too.
if ((!check_ini)); then
  :
elif [[ -f "$ini" ]]; then
  for line in ComPort=5 BaudRate=9600 DebugType=0 LogCmd=1 DisValidOnly=1; do
    if ! tr -d '\r' <"$ini" | grep -qix "$line"; then
      echo "FAIL Vardek.ini lacks $line" >&2
      status=1
    fi
  done
else
  echo "FAIL no $ini" >&2
  status=1
fi

for bmp in "$pictures"/*.bmp; do
  [[ -f "$bmp" ]] || continue
  convert "$bmp" -strip -define png:exclude-chunks=date,time "${bmp%.bmp}.png"
  rm -f "$bmp"
done
exit "$status"
