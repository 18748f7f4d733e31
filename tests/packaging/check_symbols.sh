#!/usr/bin/env bash
# Checks a symbols file against what a shared library exports: every symbol
# the library exports is listed with its version node, and every listed symbol
# is still exported (a dependent built against it would not start otherwise).
#   check_symbols.sh SYMBOLS_FILE LIBRARY
set -euo pipefail
symbols_file=$1
library=$2
command -v objdump >/dev/null || { echo "skipped: objdump is not installed"; exit 77; }

# "name@NODE" per defined dynamic symbol, the version nodes themselves included
# (dpkg-gensymbols lists them as NODE@NODE).
exported=$(objdump -T "$library" | awk '$2 == "g" && $0 !~ /\*UND\*/ { node = $(NF - 1); gsub(/[()]/, "", node); print $NF "@" node }' | sort -u)
listed=$(awk '/^ / && $1 !~ /^\|/ { print $1 }' "$symbols_file" | sort -u)

[ -n "$exported" ] || { echo "$library exports nothing" >&2; exit 1; }
unlisted=$(comm -23 <(echo "$exported") <(echo "$listed"))
gone=$(comm -13 <(echo "$exported") <(echo "$listed"))
[ -z "$unlisted" ] || { printf '%s exports symbols missing from %s:\n%s\n' "$library" "$symbols_file" "$unlisted" >&2; exit 1; }
[ -z "$gone" ] || { printf '%s lists symbols that %s no longer exports:\n%s\n' "$symbols_file" "$library" "$gone" >&2; exit 1; }
echo "$(echo "$exported" | wc -l) exported symbols, all in $symbols_file"
