#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Steinberg's VST3 validator, in its extensive mode, on the built bundle: the conformance
# tests VST3 hosts hold a plug-in to. It is not part of the tree: it is taken from
# VST3_VALIDATOR, from PATH as vst3-validator, or from ../shared/tools next to the tree.
# Without it the test is skipped (exit 77) and says so.
#   run_vst3_validator.sh BUNDLE
set -u
bundle=$(realpath "$1") # the validator names the module by the path's last part
root=$(cd "$(dirname "$0")/../.." && pwd)
validator=${VST3_VALIDATOR:-}
[ -n "$validator" ] || validator=$(command -v vst3-validator || true)
[ -n "$validator" ] || validator=$root/../shared/tools/vst3-validator
if [ ! -x "$validator" ]; then
    echo "Steinberg's VST3 validator is not on this machine (set VST3_VALIDATOR to the SDK's validator program): not run"
    exit 77
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
log=$home/validator.log
HOME=$home "$validator" -e "$bundle" > "$log" 2>&1
status=$?
# Every failure, then the totals: "Result: 537 tests passed, 0 tests failed".
grep -B2 'Failed\]' "$log" | head -n 60
result=$(grep -m1 '^Result:' "$log" || true)
if [ $status != 0 ] || [ -z "$result" ] || ! grep -q ' 0 tests failed' <<< "$result"; then
    echo "the VST3 validator failed (exit $status; ${result:-no result}); its whole log follows"
    cat "$log"
    exit 1
fi
echo "ok: $("$validator" -version 2>&1 | head -n 1), extensive mode. $result"
