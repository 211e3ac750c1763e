#!/usr/bin/env bash
# Builds everything and runs the whole test suite three ways: a native
# optimised build, a native build under AddressSanitizer and UBSan, and an
# AArch64 static build run under qemu; before them, each fuzz target for a
# minute.
# Fails if any build, test or fuzz run fails.
#   scripts/test.sh [native|sanitize|aarch64]...   (default: all three)
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
# The fuzz targets, a minute each, on the full run only; first, so that the
# run closes on the test summary.
if [ $# -eq 0 ]; then
  scripts/fuzz.sh 60
fi
configs=${*:-native sanitize aarch64}
for cfg in $configs; do
  dir=build/ci-$cfg
  case $cfg in
    native)   args=(-DCMAKE_BUILD_TYPE=Release) ;;
    sanitize) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNIK_SANITIZE=ON) ;;
    aarch64)  args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64.cmake) ;;
    *) echo "unknown configuration: $cfg" >&2; exit 2 ;;
  esac
  echo "=== $cfg"
  cmake -S . -B "$dir" -G Ninja -DTARNIK_BENCH=OFF "${args[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
done
