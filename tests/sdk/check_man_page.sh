#!/usr/bin/env bash
# Checks that a man page made from a C header documents every function the
# header declares: each has a section of its own with a description, an item
# for each of its parameters and the items Returns, PIN, Errors and Threads.
# Prints each function that falls short and exits 1.
#   check_man_page.sh HEADER PAGE
set -euo pipefail
header=$1 page=$2

# A declaration starts at the line's first column with its type, outside
# comments (whose lines start with "/*" or " *"); its name stands before "("
# (a macro invoked at the first column has no type before its name); an
# inline function's declaration ends where its body starts.
# One line per function: its name and its parameters' names.
declarations=$(awk '
    function finish(  list, n, pieces, i, piece, params) {
        list = declaration; sub(/[ \t]*\{.*$/, "", list); sub(/^[^(]*\(/, "", list); sub(/\)[^)]*$/, "", list)
        n = split(list, pieces, ","); params = ""
        for (i = 1; i <= n; i++) {
            piece = pieces[i]; sub(/[ \t]*(\[[^]]*\])?[ \t]*$/, "", piece)
            if (piece != "void" && match(piece, /[A-Za-z_][A-Za-z0-9_]*$/))
                params = params " " substr(piece, RSTART, RLENGTH)
        }
        print name params; declaration = ""
    }
    declaration != "" { declaration = declaration " " $0; if (/[;{]/) finish(); next }
    /^[A-Za-z_][A-Za-z0-9_ \t*]*[ \t*][A-Za-z_][A-Za-z0-9_]*[ \t]*\(/ && !/^(typedef|struct|union|enum|extern)[ \t]/ &&
        match($0, /[A-Za-z_][A-Za-z0-9_]*[ \t]*\(/) {
        name = substr($0, RSTART, RLENGTH); sub(/[ \t]*\($/, "", name)
        declaration = $0; if (/[;{]/) finish()
    }' "$header")
[ -n "$declarations" ] || { echo "no function declared in $header" >&2; exit 1; }

# Per section heading: whether it has text of its own outside the code
# block, and which items.
summary=$(awk '
    function flush() { if (heading != "") print heading "|" text "|" items }
    /^\.S[HS] / { flush(); heading = ""; if ($0 ~ /^\.SS /) { heading = $0; sub(/^\.SS "?/, "", heading); sub(/"$/, "", heading) }
                  text = 0; items = " "; code = 0; next }
    /^\.EX/ { code = 1; next }
    /^\.EE/ { code = 0; next }
    code { next }
    /^\.[BI] / { label = $0; sub(/^\.[BI] /, "", label); items = items label " "; next }
    /^[^.]/ { text = 1 }
    END { flush() }' "$page")

missing=0
while read -r function parameters; do
    line=$(awk -F'|' -v name="$function" '{ n = split($1, names, /, /); for (i = 1; i <= n; i++) if (names[i] == name) { print; exit } }' <<<"$summary")
    problems=()
    if [ -z "$line" ]; then
        problems+=("no section")
    else
        IFS='|' read -r _ text items <<<"$line"
        [ "$text" = 1 ] || problems+=("no description")
        for item in $parameters Returns PIN Errors Threads; do
            [[ "$items" == *" $item "* ]] || problems+=("no $item")
        done
    fi
    if [ ${#problems[@]} -gt 0 ]; then
        echo "$function: ${problems[*]}"
        missing=1
    fi
done <<<"$declarations"
exit $missing
