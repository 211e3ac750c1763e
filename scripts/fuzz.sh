#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build/fuzz and runs
# each for N seconds (default 60) over a copy of its seed corpus in a
# temporary directory. Fails on any finding: a crash, a failed check, a leak,
# a timeout or running out of memory; the inputs found are kept in
# build/fuzz/findings/.
#   scripts/fuzz.sh [seconds] [target]...   (default: every target)
# FUZZ_FLAGS adds libFuzzer flags. The checks bound each compilation to 20 s
# of processor time and 640 MB (fuzz/budget.h), so a unit ends well inside
# the timeouts and the memory limit below.
set -eu
cd "$(dirname "$0")/.."
secs=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-fuzz_input fuzz_regex fuzz_matcher}

missing=""
for p in clang libclang-rt-14-dev; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq $missing
fi

dir=$PWD/build/fuzz
cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNIK_FUZZ=ON -DTARNIK_TESTS=OFF -DTARNIK_BENCH=OFF >/dev/null
cmake --build "$dir" --target $targets

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for t in $targets; do
  # Compiling a regex may take seconds where its DFA is large; that is no
  # hang. The regex check compiles twice.
  case $t in
    fuzz_input) limits=(-max_len=4096 -timeout=20) ;;
    fuzz_regex) limits=(-max_len=256 -timeout=120) ;;
    *) limits=(-max_len=512 -timeout=60) ;;
  esac
  echo "=== $t, $secs s"
  mkdir -p "$work/$t/found"
  cp -r "fuzz/corpus/$t" "$work/$t/corpus"
  # shellcheck disable=SC2086
  if ! "$dir/fuzz/$t" -max_total_time="$secs" -rss_limit_mb=2048 "${limits[@]}" ${FUZZ_FLAGS:-} \
       -print_final_stats=1 -artifact_prefix="$work/$t/found/" "$work/$t/corpus" \
       >"$work/$t/log" 2>&1; then
    tail -n 60 "$work/$t/log"
    mkdir -p "$dir/findings"
    cp "$work/$t/found/"* "$dir/findings/" 2>/dev/null || true
    echo "$t: finding, input kept in $dir/findings/" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$work/$t/log" || true
  fi
done
exit $status
