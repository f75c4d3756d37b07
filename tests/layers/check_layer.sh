#!/bin/sh
# check_layer.sh COMPILER OWN_HEADER [FORBIDDEN_HEADER...] -- COMPILER_FLAGS...
# With one layer's include path: its own header compiles, and each header of a layer that is
# not below it is not found.
compiler=$1 own=$2
shift 2
forbidden=
while [ $# -gt 0 ] && [ "$1" != -- ]; do forbidden="$forbidden $1"; shift; done
[ "$1" = -- ] && shift


if ! out=$(printf '#include "%s"\n' "$own" | "$compiler" "$@" -x c++ -fsyntax-only - 2>&1); then
  echo "FAIL: $own does not compile with its own layer's include path:"
  echo "$out"
  exit 1
fi
status=0
for header in $forbidden; do
  out=$(printf '#include "%s"\n' "$header" | "$compiler" "$@" -x c++ -fsyntax-only - 2>&1)
  case $out in
    *"$header: No such file"*) ;;
    *) echo "FAIL: $header is reachable from this layer:"; echo "$out"; status=1 ;;
  esac
done
[ $status -eq 0 ] && echo "own header compiles; not reachable:$forbidden"
exit $status
