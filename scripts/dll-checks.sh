# Sourced by the Windows scripts: what each DLL must export, and the checks on a DLL's export
# and import tables (objdump of the mingw-w64 binutils).
driver_exports="AG_AllReg AG_BpInfo AG_BreakFunc AG_GoStep AG_HistFunc AG_Init AG_MemAcc AG_MemAtt AG_RegAcc AG_Serial DllUv3Cap EnumUv351 "
socket_exports="sockAcceptServer sockCloseSocket sockGetLine sockLastError sockMakeServer sockPutLine sockSetTimeout "
system_dlls="ADVAPI32.DLL COMCTL32.DLL COMDLG32.DLL GDI32.DLL KERNEL32.DLL MSVCRT.DLL USER32.DLL WS2_32.DLL"

# pe_machine FILE: the PE header's machine field (014c for i386, 8664 for x86-64).
pe_machine() {
  local pe
  pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tx2 -j$((pe + 4)) -N2 "$1" | tr -d ' '
}
# objdump_for FILE: the objdump of the file's own machine.
objdump_for() {
  case $(pe_machine "$1") in
    014c) echo i686-w64-mingw32-objdump ;;
    8664) echo x86_64-w64-mingw32-objdump ;;
    *) echo false ;;
  esac
}
# The sorted export names, space-separated with a trailing space.
exports_of() { "$(objdump_for "$1")" -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' '; }
imports_of() { "$(objdump_for "$1")" -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u; }
# The imported DLLs that are not the system's, one a line; empty when there are none.
foreign_imports_of() { comm -23 <(imports_of "$1") <(tr ' ' '\n' <<<"$system_dlls" | sort); }
# Whether any export carries a stdcall decoration (@N).
decorated_exports_of() { "$(objdump_for "$1")" -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  grep '@[0-9]' || true; }
