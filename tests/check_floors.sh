#!/usr/bin/env bash
# The program's folders include only the folders below them (src/floors.txt), and that table has
# no cycle. The build fails on most wrong includes already; this says which line and why, and
# also catches a path that climbs out of its folder ("../").
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"
declare -A below=()
while IFS=: read -r name uses; do
  below[$name]=" $uses "
done < <(grep -E '^[a-z]+:' "$src/floors.txt")

fail=0
# Each folder may reach only folders on earlier lines, which rules out a cycle in the table.
seen=" "
for name in $(grep -oE '^[a-z]+' "$src/floors.txt"); do
  for lower in ${below[$name]}; do
    if [[ "$seen" != *" $lower "* ]]; then
      echo "floors.txt: $name uses $lower, which is not on an earlier line (a cycle or an unknown folder)"
      fail=1
    fi
  done
  seen+="$name "
done

while IFS= read -r -d '' file; do
  rel="${file#"$src"/}"
  folder="${rel%%/*}"
  if [[ -z "${below[$folder]+x}" ]]; then
    echo "$rel: folder $folder is not in floors.txt"
    fail=1
    continue
  fi
  while IFS=: read -r line target; do
    used="${target%%/*}"
    if [[ "$target" == *../* ]]; then
      echo "$rel:$line: includes \"$target\", outside the folder roots"
      fail=1
    elif [[ "$target" == */* && -n "${below[$used]+x}" && "$used" != "$folder" \
            && "${below[$folder]}" != *" $used "* ]]; then
      echo "$rel:$line: $folder includes $target, but $folder may use only:${below[$folder]}"
      fail=1
    fi
  done < <(grep -noE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$file" \
             | sed -E 's/^([0-9]+):.*"([^"]+)"/\1:\2/')
done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
exit $fail
