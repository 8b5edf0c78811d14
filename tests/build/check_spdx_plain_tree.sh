#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The licence check works on a plain source tree (a release's source archive, what Debian
# builds from): it passes on a copy of this tree without .git, and names a file that
# lacks the line.
#   check_spdx_plain_tree.sh SOURCE_ROOT
set -euo pipefail
root=$1
check=$(dirname "$0")/check_spdx.sh
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
tar -C "$root" --exclude=./.git --exclude='./build*' --exclude=./out -cf - . | tar -C "$copy" -xf -

"$check" "$copy" || { echo "the check failed on a plain copy of a tree that passes"; exit 1; }
printf 'int unlicensed;\n' > "$copy/source/Unlicensed.cpp"
if output=$("$check" "$copy"); then
    echo "the check passed a plain tree with an unlicensed file"; exit 1
fi
grep -q 'source/Unlicensed.cpp' <<< "$output" || { echo "the check did not name the file: $output"; exit 1; }
echo "ok: on a plain tree the check passes, and names an unlicensed file"
