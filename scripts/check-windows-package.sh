#!/usr/bin/env bash
# Unpacks the Windows package and checks it as a user gets it: exactly the two drivers, the
# socket library and the install text; each DLL of the package's width, exporting exactly its
# functions under plain names, importing system DLLs only and stripped of debugging sections;
# the install text naming the files, the settings file and every key.
set -euo pipefail
if [[ "${1:-}" == "--help" || $# -ne 1 ]]; then
  echo "usage: scripts/check-windows-package.sh Vardek-VERSION-win32.zip"
  echo "  ends with \"N passed, M failed\"; exits non-zero when a check fails"
  exit 0
fi
zip=$(realpath "$1")
cd "$(dirname "$0")/.."
source scripts/dll-checks.sh
passed=0 failed=0
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); echo "[  PASSED  ] $name"
  else failed=$((failed + 1)); echo "[  FAILED  ] $name"; fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
top=$(basename "$zip" .zip)
case $top in
  *-win32) machine=014c ;;
  *-win64) machine=8664 ;;
  *) echo "check-windows-package: $zip is named for no Windows system" >&2; exit 2 ;;
esac

unzip -q "$zip" -d "$work"
listing=$(cd "$work" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
want="$top/INSTALL.txt $top/Vardek_3V3.dll $top/Vardek_5V.dll $top/libSocketUtil.dll "
same_listing() { [[ "$listing" == "$want" ]] || { echo "    holds: $listing"; return 1; }; }
check "$top holds exactly the drivers, the socket library and INSTALL.txt" same_listing

dir=$work/$top
exports_are() {  # exports_are FILE WANT
  local got
  got=$(exports_of "$1")
  [[ "$got" == "$2" ]] || { echo "    exports: $got"; return 1; }
}
no_foreign_imports() {
  local foreign
  foreign=$(foreign_imports_of "$1")
  [[ -z "$foreign" ]] || { echo "    imports: $foreign"; return 1; }
}
of_machine() { [[ $(pe_machine "$1") == "$machine" ]]; }
plain_names() { [[ -z $(decorated_exports_of "$1") ]]; }
no_debug_sections() { ! "$(objdump_for "$1")" -h "$1" | grep -q '\.debug_'; }
for dll in Vardek_5V.dll Vardek_3V3.dll libSocketUtil.dll; do
  [[ -f $dir/$dll ]] || continue
  want_exports=$driver_exports
  [[ $dll == libSocketUtil.dll ]] && want_exports=$socket_exports
  check "$dll is a DLL for machine $machine" of_machine "$dir/$dll"
  check "$dll exports exactly: $want_exports" exports_are "$dir/$dll" "$want_exports"
  check "$dll exports plain names" plain_names "$dir/$dll"
  check "$dll imports system DLLs only" no_foreign_imports "$dir/$dll"
  check "$dll carries no debugging sections" no_debug_sections "$dir/$dll"
done

names_all() {  # names_all FILE TEXT...: every text occurs in the file
  local file=$1 missing=()
  shift
  for text in "$@"; do grep -qF -- "$text" "$file" || missing+=("$text"); done
  ((${#missing[@]} == 0)) || { echo "    missing: ${missing[*]}"; return 1; }
}
check "INSTALL.txt says where the files go" names_all "$dir/INSTALL.txt" Vardek_5V.dll \
  Vardek_3V3.dll libSocketUtil.dll "folder of the host"
check "INSTALL.txt names the settings file and every key" names_all "$dir/INSTALL.txt" \
  'C:\Tavmor\Vardek.ini' '[Settings]' '[UserSettings]' DebugType= ComPort= BaudRate= LogCmd= \
  bUseFlash= bBankSwitch= Xtal= BegAdr= DisValidOnly=
echo "package: $passed passed, $failed failed"
((failed == 0))
