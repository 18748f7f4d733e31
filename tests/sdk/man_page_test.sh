#!/usr/bin/env bash
# The lock API's man page: it documents every function of vk_api.h and roff
# reads it without a warning; and the check finds a function declared later
# without its documentation.
#   man_page_test.sh GENERATOR HEADER PAGE
set -euo pipefail
generator=$1 header=$2 page=$3
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "$*" >&2; exit 1; }

"$here/check_man_page.sh" "$header" "$page" || fail "$page leaves functions of $header undocumented"

if command -v groff >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "roff warns about $page: $warnings"
fi

work=$(mktemp -d /tmp/velkor-man-page-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
awk -v output="$work/later.3" -v page=later -v version=1 -v summary="a later API" -v include=later_api.h \
    -f "$generator" "$here/man_page/later_api.h"
grep -qx '\.SS "api_add"' "$work/later.3" || fail "no section for a function declared over two lines"
grep -qx '\.SS "api_log_handler"' "$work/later.3" || fail "a function pointer type is not listed as a type"
if said=$("$here/check_man_page.sh" "$here/man_page/later_api.h" "$work/later.3"); then
    fail "the check passed a header with undocumented functions"
fi
expected="api_set_log_handler: no handler no context no Returns no PIN no Errors no Threads
api_undocumented: no description no Returns no PIN no Errors no Threads"
[ "$said" = "$expected" ] || fail "the check said: $said"
echo "every function documented"
