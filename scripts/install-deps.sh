#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail
if [[ "${1:-}" == "--help" ]]; then
  echo "usage: scripts/install-deps.sh    install missing build and test packages (apt-get, needs root)"
  exit 0
fi
packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev sdcc sdcc-ucsim
  libcli11-dev libedit-dev clang libclang-rt-14-dev
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 fonts-wine googletest
  xvfb xauth imagemagick unzip g++-multilib qemu-user-static)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
