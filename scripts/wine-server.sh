#!/usr/bin/env bash
# Starts the wine server of $WINEPREFIX so that it can own no terminal. Left to itself the
# server makes a session of its own and leads it; a session leader that opens a terminal
# without O_NOCTTY takes it as its controlling terminal, and the server opens the COM ports'
# pseudo-terminals that way. When such a pseudo-terminal's far end closed, the kernel hung
# the server up. Here the server runs in the foreground under a shell that leads a session
# of its own and opens no terminal: a process that leads no session never gets one.
set -euo pipefail
usage() {
  cat <<'TEXT'
usage: scripts/wine-server.sh start [--linger SECONDS]   start the server of $WINEPREFIX unless
                                                        one runs; wait until it takes clients
       scripts/wine-server.sh stop                      end it and every program under it
  WINELOADER names the wine loader (default: wine); the server of its width is used. With
  --linger the server ends that many seconds after its last client (default: it stays).
TEXT
}
command=${1:-}
[[ $command == --help ]] && { usage; exit 0; }
shift || true
linger=
while (($#)); do
  case "$1" in
    --linger) linger=$2; shift 2 ;;
    --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
[[ -n ${WINEPREFIX:-} ]] || { echo "wine-server: WINEPREFIX is not set" >&2; exit 2; }
loader=${WINELOADER:-$(command -v wine)}
# The server of the loader's own width: the plain wrapper prefers the 32-bit one.
server=/usr/lib/wine/wineserver${loader##*/wine}
[[ -x $server ]] || server=$(command -v wineserver)

# Where the server listens: Debian names a folder in the prefix's "wineserver" file, upstream
# wine uses /tmp/.wine-UID; the folder's name holds the prefix's device and inode.
socket_exists() {
  local tag
  tag=$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
  [[ -S /tmp/.wine-$(id -u)/$tag/socket ]] && return 0
  [[ -r $WINEPREFIX/wineserver ]] && [[ -S /tmp/$(cat "$WINEPREFIX/wineserver")/$tag/socket ]]
}

case "$command" in
  start)
    mkdir -p "$WINEPREFIX"
    socket_exists && exit 0
    setsid sh -c 'exec </dev/null >/dev/null 2>&1; "$0" -f "$1" & wait' \
      "$server" "-p$linger" &
    for _ in $(seq 200); do
      socket_exists && exit 0
      sleep 0.05
    done
    echo "wine-server: the server of $WINEPREFIX did not come up" >&2
    exit 1
    ;;
  stop)
    "$server" -k 2>/dev/null || true
    ;;
  *) usage >&2; exit 2 ;;
esac
