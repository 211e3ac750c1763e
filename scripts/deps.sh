#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when missing.
set -eu
pkgs="cmake ninja-build g++ googletest g++-aarch64-linux-gnu qemu-user-static pkgconf graphviz libre2-dev flex python3 unicode-data"
missing=""
for p in $pkgs; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
[ -z "$missing" ] && exit 0
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq $missing
