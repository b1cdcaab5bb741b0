#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need: the
# compilers and test libraries, dpkg-dev for the package's dependencies,
# and the real peers the tests talk to
# (LZH tools, a tosser, a mailer, a terminal multiplexer).
set -euo pipefail
pkgs=(cmake g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev dpkg-dev
      tmux lhasa unar crashmail binkd)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (run this script as root to install them)" >&2
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
