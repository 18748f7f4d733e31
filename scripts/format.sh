#!/usr/bin/env bash
# Formats every C and C++ source of the project by .clang-format, or with
# --check lists the files that differ from it and fails. The style needs
# clang-format 15 or later (braces around every controlled statement);
# scripts/bootstrap.sh installs clang-format-16. Exits 77 where it cannot run
# (no such clang-format, not a git checkout).
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=""
for candidate in clang-format-16 clang-format-17 clang-format-18 clang-format-19 clang-format; do
    if command -v "$candidate" >/dev/null; then
        major=$("$candidate" --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
        if [ "${major:-0}" -ge 15 ]; then
            formatter=$candidate
            break
        fi
    fi
done
if [ -z "$formatter" ]; then
    echo "format: clang-format 15 or later is needed (apt-get install clang-format-16)" >&2
    exit 77
fi

if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "format: not a git checkout: the sources to format are the tracked ones" >&2
    exit 77
fi
mapfile -t sources < <(git ls-files -- '*.c' '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
    # One run over all files; its findings name file:line:column first.
    if ! findings=$("$formatter" --dry-run -Werror "${sources[@]}" 2>&1); then
        grep -oE '^[^ :]+:[0-9]+:[0-9]+: (warning|error)' <<<"$findings" | cut -d: -f1 | sort -u |
            sed 's/^/not formatted: /' >&2
        echo "format: run scripts/format.sh" >&2
        exit 1
    fi
    exit 0
fi
"$formatter" -i "${sources[@]}"
