#!/usr/bin/env bash
# Fresh-machine main job: installs what is missing, builds, starts the emulator stand-in on
# COM3 of a private prefix (no hardware needed) and runs one debug session of the 5 V driver
# against it, as the host debugger would.
set -euo pipefail
if [[ "${1:-}" == "--help" ]]; then
  echo "usage: scripts/run.sh"
  echo "  builds into build/, starts vardek-emu on COM3 of a temporary prefix and runs a"
  echo "  debug session with the built Vardek_5V driver, printing what the host receives"
  exit 0
fi
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vardek-host-demo vardek-emu Vardek_5V Vardek_3V3
work=$(mktemp -d)
emu_pid=""
cleanup() {
  [[ -n "$emu_pid" ]] && kill "$emu_pid" 2>/dev/null && wait "$emu_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/project"
export VARDEK_PREFIX="$work/prefix"
build/sim/emu/vardek-emu --prefix "$VARDEK_PREFIX" --port 3 >"$work/emu.log" 2>&1 &
emu_pid=$!
for _ in $(seq 100); do
  grep -q "vardek-emu ready" "$work/emu.log" 2>/dev/null && break
  sleep 0.05
done
grep -q "vardek-emu ready" "$work/emu.log" || { cat "$work/emu.log"; exit 1; }
build/tools/vardek-host-demo --project "$work/project"
