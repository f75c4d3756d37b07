#!/usr/bin/env bash
# Fresh-machine main job: installs what is missing, builds everything, and runs a short demo
# session of vardek-debug with the 5 V driver on the built-in emulator stand-in (no hardware
# needed): connect, download with progress, break at a function, go, registers and memory, step,
# a pass-counted breakpoint, disconnect.
set -euo pipefail
if [[ "${1:-}" == "--help" ]]; then
  echo "usage: scripts/run.sh"
  echo "  builds into build/ and runs examples/demo.vdb with vardek-debug on the built-in"
  echo "  emulator stand-in, in a temporary prefix and project folder"
  exit 0
fi
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/configure.sh build
cmake --build build -j"$(nproc)"
[[ -f build/examples/compute.ihx ]] || { echo "build/examples/compute.ihx is missing: is sdcc installed?"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/tools/vardek-debug --prefix "$work/prefix" --project "$work/project" --log \
  --go-timeout 20 --batch examples/demo.vdb build/examples/compute.ihx
echo "command log: $(wc -l <"$work/project/CmdLog_Tavmor Driver.txt") lines"
