#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The documents keep up with the code: each list below is read from the code itself (the
# deep checks' steps from their script, torka's commands and options from its own help,
# the scripts from the tree, the programs from the CMake files), and each item must be
# named in the document that describes it. Every relative link in the README and docs/
# must reach a file.
#   check_docs.sh SOURCE_DIR TORKA
set -euo pipefail
root=$1 torka=$2
status=0

missing() { echo "$1 does not mention $2"; status=1; }

# Names each item (in backticks) in the document.
expect_names() {
    local doc=$1 item
    shift
    [ -f "$root/$doc" ] || { echo "$doc is missing"; status=1; return; }
    for item in "$@"; do
        grep -qF -- "\`$item\`" "$root/$doc" || missing "$doc" "\`$item\`"
    done
}

# The deep checks' steps, from the list the script runs when given none: each has an
# entry of its own ("- `asan`: ..."), and a line that shows them all for one step at a
# time (`scripts/deep-checks.sh asan|tsan|...`) shows every one.
steps=$(sed -n 's/^steps=\${1:-"\(.*\)"}$/\1/p' "$root/scripts/deep-checks.sh")
[ -n "$steps" ] || { echo "scripts/deep-checks.sh: no default list of steps found"; status=1; }
for doc in docs/contributing.md; do
    [ -f "$root/$doc" ] || { echo "$doc is missing"; status=1; continue; }
    for step in $steps; do
        grep -q -- "^- \`$step\`" "$root/$doc" || missing "$doc" "an entry for the deep-check step \`$step\`"
    done
    while read -r listed; do
        for step in $steps; do
            grep -qw -- "$step" <<< "${listed//|/ }" || missing "$doc" "\`$step\` in \`deep-checks.sh $listed\`"
        done
    done < <(grep -o 'deep-checks\.sh [a-z0-9]*|[a-z0-9|]*' "$root/$doc" | sed 's/^deep-checks\.sh //')
done

# torka's commands, from its overview, and every option of each, from the command's help.
commands=$("$torka" --help | sed -n 's/^  torka \([a-z][a-z-]*\).*/\1/p' | sort -u)
[ -n "$commands" ] || { echo "torka --help lists no command"; status=1; }
options=$( { "$torka" --help; for c in $commands; do "$torka" "$c" --help; done; } |
    grep -o -- '--[a-z][a-z-]*' | sort -u)
# shellcheck disable=SC2086 # one word per command and option
expect_names docs/torka.md $commands $options

# Every script in the tree and every program the CMake files build.
scripts=$(cd "$root" && { find . -name '*.sh' -not -path './build*' -not -path './out/*' -not -path './.git/*'
                          echo ./.ci/run; } | sed 's|^\./||' | sort)
programs=$(cd "$root" && find . -name CMakeLists.txt -not -path './build*' -not -path './out/*' -print0 |
    xargs -0 sed -n 's/^ *\(add_executable\|juce_add_console_app\)(\([A-Za-z0-9_-]*\)[ )].*/\2/p' |
    grep -v '^$' | sort -u)
while read -r name; do
    # An imported program is one the build finds, not one it makes.
    grep -rqs "add_executable($name IMPORTED" "$root" --include=CMakeLists.txt && programs=$(grep -vx "$name" <<< "$programs")
done <<< "$programs"
# shellcheck disable=SC2086 # one word per script and program
expect_names docs/what-runs-where.md $scripts $programs

# Links between the documents.
for doc in "$root/README.md" "$root"/docs/*.md; do
    while read -r target; do
        target=${target%%#*}
        [ -z "$target" ] && continue
        [ -e "$(dirname "$doc")/$target" ] || { echo "${doc#"$root"/} links to $target, which is not there"; status=1; }
    done < <(grep -o '\](\([^)#:]*\)\(#[^)]*\)\?)' "$doc" | sed 's/^](\(.*\))$/\1/')
done

[ $status = 0 ] && echo "ok: $(wc -w <<< "$steps") deep-check steps, $(wc -l <<< "$commands") commands and" \
    "$(wc -l <<< "$options") options, $(wc -l <<< "$scripts") scripts and $(wc -l <<< "$programs") programs documented"
exit $status
