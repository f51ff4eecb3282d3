#!/usr/bin/env bash
# The function-length check itself: a tree with one function over the limit fails and names it; at the
# limit it passes.
set -euo pipefail
check="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
write() { # name, body lines
    { echo "int $1()"; echo "{"; for ((i = 0; i < $2; ++i)); do echo "    int v$i = $i;"; done; echo "    return 0;"; echo "}"; } >"$work/src/$1.cpp"
}
write atLimit 116
"$check" "$work" >/dev/null || { echo "a function of 120 lines was refused"; exit 1; }
write overLimit 117
if out=$("$check" "$work"); then
    echo "a function of 121 lines passed"
    exit 1
fi
grep -q "src/overLimit.cpp: overLimit has 121 lines" <<<"$out" || { echo "the long function is not named: $out"; exit 1; }
echo "function length check: refuses 121, passes 120"
