#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file of ours says its licence in one SPDX line near its top. Works in a
# git checkout (its files, committed or not) and in a plain source tree such as a
# release's source archive (every file outside build and output folders).
#   check_spdx.sh SOURCE_ROOT
set -euo pipefail
cd "$1"
patterns=('*.cpp' '*.h' '*.cmake' 'CMakeLists.txt' '*.sh' '*.py' '*.lua' '*.patch')
named=(.ci/run debian/rules tools/cli/torka.bash-completion)

sources() {
    if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard -- "${patterns[@]}" "${patterns[@]/#/*/}" "${named[@]}"
    else
        local find_names=() p
        for p in "${patterns[@]}"; do find_names+=(-o -name "$p"); done
        find . \( -path ./.git -o -path './build*' -o -path ./out -o -path './obj-*' -o -path ./debian/torka \) -prune \
            -o -type f \( "${find_names[@]:1}" \) -print | sed 's|^\./||'
        printf '%s\n' "${named[@]}"
    fi
}

list=$(sources) || { echo "could not list the source files"; exit 1; }
[ -n "$list" ] || { echo "no source files found in $PWD"; exit 1; }
missing=$(while IFS= read -r f; do
              [ -f "$f" ] || { echo "$f (missing)"; continue; }
              head -n 5 "$f" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || echo "$f"
          done <<< "$list")
if [ -n "$missing" ]; then
    echo "Files without an SPDX-License-Identifier line in their first five lines:"
    echo "$missing"
    exit 1
fi
echo "ok: all $(wc -l <<< "$list") source files name their licence"
