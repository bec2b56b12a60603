#!/usr/bin/env bash
# Lists the compiler warnings in a build's output (the file given) that are located in the
# project's own files, and exits 1 when there is one. Left out are the warnings GCC 12 places
# inside the standard library's headers under /usr: its known false positives of
# -Wmaybe-uninitialized in <regex> and <variant> and of -Wstringop-overread in the three-way
# comparison of vectors, which no code of ours can mend.
set -euo pipefail
found="$(sed 's/\x1b\[[0-9;]*[mK]//g' "$1" | grep -E '^[^[:space:]]+:[0-9]+:[0-9]+: warning:' | grep -Ev '^/usr/' || true)"
[ -z "$found" ] && exit 0
echo "warnings in the project's code:" >&2
echo "$found" >&2
exit 1
