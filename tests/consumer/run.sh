#!/usr/bin/env bash
# The library as its users get it: installs a build into a fresh prefix,
# takes the example programs and their build files from README.md (the
# fenced blocks after "<!-- consumer: NAME -->"), builds them against the
# prefix once with find_package, tarnikc making a table at build time, and
# once with pkg-config, and from the source tree as a subdirectory; it
# checks what they print: find against grep -on,
# the word count against grep -o | wc -l, the comment stripper against a
# hand-made result. Exits 77 (skipped) when pkg-config is missing, after
# the find_package half has run.
#   run.sh SOURCE_DIR BUILD_DIR WORK_DIR CMAKE GENERATOR CXX
set -eu
src=$1 build=$2 work=$3 cmake=$4 generator=$5 cxx=$6
readme=$src/README.md

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# The block that follows the marker line of `name` in the README.
block() {
  awk -v marker="<!-- consumer: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }
  ' "$readme"
}
extract() {  # dir name...
  local dir=$1 name
  shift
  mkdir -p "$dir"
  for name in "$@"; do
    block "$name" >"$dir/$name"
    if [ ! -s "$dir/$name" ]; then
      echo "README.md has no block for $name" >&2
      exit 1
    fi
  done
}

fail=0
expect_same() {  # what expected actual
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1" >&2
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | head -20 >&2
    fail=1
  fi
}

# Runs the three programs in `bin` and compares their output with the
# reference tools.
check_programs() {
  local bin=$1 how=$2 regex='[0-9]+|[A-Z][a-z]+'
  expect_same "$how: find" "$(LC_ALL=C grep -onE "$regex" "$readme")" \
    "$("$bin/find" "$regex" "$readme")"
  expect_same "$how: words" "$(LC_ALL=C grep -oE '[A-Za-z]+' "$readme" | wc -l)" \
    "$("$bin/words" <"$readme")"
  expect_same "$how: uncomment" "$(printf 'a  c\n\nf*/ g\n')" \
    "$(printf 'a /* b */ c\n/* d\n**e**/\nf*/ g\n' | "$bin/uncomment")"
  if "$bin/find" 'a(' "$readme" 2>/dev/null; then
    echo "FAIL: $how: find took a bad regex" >&2
    fail=1
  fi
}

sources="find.cc uncomment.cc words.cc"

# find_package, with the table made at build time by the installed tarnikc.
extract "$work/cmake-src" $sources CMakeLists.txt
"$cmake" -S "$work/cmake-src" -B "$work/cmake-build" -G "$generator" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
"$cmake" --build "$work/cmake-build" -j 2 >/dev/null
grep -q "tarnik_code_words" "$work/cmake-build/words.h"
check_programs "$work/cmake-build" find_package

# As a subdirectory of the user's project: the same names, no install.
extract "$work/subdir-src" $sources CMakeLists.txt
sed -i "s|^find_package(tarnik .*|add_subdirectory($src tarnik)|" "$work/subdir-src/CMakeLists.txt"
grep -q "^add_subdirectory" "$work/subdir-src/CMakeLists.txt"
"$cmake" -S "$work/subdir-src" -B "$work/subdir-build" -G "$generator" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release >/dev/null
"$cmake" --build "$work/subdir-build" -j 2 >/dev/null
check_programs "$work/subdir-build" add_subdirectory

# The Graphviz example, drawn when dot is there.
extract "$work/graph" graph.sh
(
  cd "$work/graph"
  export PATH="$prefix/bin:$PATH"
  command -v dot >/dev/null || dot() { :; }
  . ./graph.sh
)
head -1 "$work/graph/comment.gv" | grep -q '^digraph FSM {$' || { echo "FAIL: graph" >&2; fail=1; }
if command -v dot >/dev/null; then
  grep -q '<svg' "$work/graph/comment.svg" || { echo "FAIL: dot -Tsvg" >&2; fail=1; }
fi

if ! command -v pkg-config >/dev/null; then
  echo "pkg-config not found: the pkg-config build is skipped" >&2
  [ $fail -eq 0 ] && exit 77
  exit 1
fi
extract "$work/pc" $sources pkg-config.sh
(
  cd "$work/pc"
  export PATH="$prefix/bin:$PATH" PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  c++() { "$cxx" "$@"; }
  . ./pkg-config.sh
)
expect_same "pkg-config: version" \
  "$(sed -n 's/^project(tarnik VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")" \
  "$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --modversion tarnik)"
check_programs "$work/pc" pkg-config

exit $fail
