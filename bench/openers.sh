#!/usr/bin/env bash
# Throughput of the XML programs on openers that never close: 10 MB of
# "<!--", "<", "<![CDATA[", "</" or "<?" repeated (after "<r>"), where
# each failed longest-match run would read to the end of the input again.
# Prints "<input> <program> <MB/s> <peak KB>" per pair.
#   bench/openers.sh BUILD_DIR [MB]
set -eu
build=$(cd "${1:?usage: openers.sh BUILD_DIR [MB]}" && pwd)
mb=${2:-10}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 - "$dir" "$mb" <<'PY'
import sys
out, n = sys.argv[1], int(sys.argv[2]) * 1000 * 1000
for name, head, unit in [("comment", "<r>", "<!--"), ("lt", "", "<"), ("cdata", "<r>", "<![CDATA["),
                         ("endtag", "<r>", "</"), ("pi", "<r>", "<?")]:
    with open(f"{out}/{name}.xml", "w") as f:
        f.write(head + unit * ((n - len(head)) // len(unit)))
PY
for input in comment lt cdata endtag pi; do
  for program in xmlnest xmlnestraw xmltags xmltidy; do
    bin=$(find "$build" -type f -name "$program" -perm -u+x | head -n 1)
    [ -n "$bin" ] || { echo "$program: not built"; continue; }
    /usr/bin/time -f "%e %M" -o "$dir/time" "$bin" < "$dir/$input.xml" > /dev/null 2>&1 || true
    read -r secs kb < "$dir/time"
    echo "$input $program $(echo "scale=0; $mb / ($secs + 0.005)" | bc -l) $kb"
  done
done
