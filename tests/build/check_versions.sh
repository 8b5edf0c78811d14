#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The project has one version, CMake's: the Debian changelog, torka --version and the
# LV2 bundle (minor and patch as lv2:minorVersion and lv2:microVersion, the minor one
# even and non-zero as LV2 asks of a release) must all say it.
#   check_versions.sh VERSION CHANGELOG TORKA LV2_BUNDLE
set -euo pipefail
version=$1 changelog=$2 torka=$3 bundle=$4
status=0
IFS=. read -r major minor patch <<< "$version"

changelog_version=$(sed -n '1s/^torka (\([^)]*\)).*/\1/p' "$changelog")
[ "$changelog_version" = "$version" ] || { echo "debian/changelog says $changelog_version, CMake $version"; status=1; }

[ "$("$torka" --version)" = "torka $version" ] || { echo "torka --version says $("$torka" --version)"; status=1; }

ttl=$(cat "$bundle"/*.ttl)
lv2_minor=$(sed -n 's/.*lv2:minorVersion \([0-9]*\).*/\1/p' <<< "$ttl" | head -1)
lv2_micro=$(sed -n 's/.*lv2:microVersion \([0-9]*\).*/\1/p' <<< "$ttl" | head -1)
[ "$lv2_minor" = "$minor" ] && [ "$lv2_micro" = "$patch" ] ||
    { echo "the LV2 says $lv2_minor.$lv2_micro, CMake $minor.$patch"; status=1; }
if [ "$minor" = 0 ] || [ $((minor % 2)) = 1 ]; then
    echo "minor version $minor: LV2 hosts read 0 as experimental and odd numbers as development"
    status=1
fi
[ $status = 0 ] && echo "ok: $version everywhere (LV2 $lv2_minor.$lv2_micro)"
exit $status
