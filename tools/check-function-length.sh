#!/usr/bin/env bash
# Fails when a function in src/ runs over the longest a function may be (one screen), naming it.
# Usage: check-function-length.sh [root] (the project's root by default).
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
limit="${FUNCTION_LINE_LIMIT:-120}"
ctags="${CTAGS:-ctags}"
cd "$root"
long=$("$ctags" -R --languages=C++ --kinds-C++=f --fields=+ne -x --_xformat="%{line} %{end} %F %N" src |
    awk -v limit="$limit" '$2 != "" && $2 - $1 + 1 > limit { print $3 ": " $4 " has " $2 - $1 + 1 " lines" }')
if [ -n "$long" ]; then
    echo "functions over $limit lines:"
    echo "$long"
    exit 1
fi
echo "function length: none over $limit lines"
