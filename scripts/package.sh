#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package torka_VERSION_ARCH.deb from a clean copy of the tree (a
# binary-only build with debhelper, without the test suite) and leaves it in out/package/
# with the source package (torka_VERSION.dsc and its tarball) made from the same copy,
# and the same build's bundles and programs in out/release/TORKA-VERSION-linux-ARCH.tar.gz.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy=$work/torka

# The tree's own files (committed or not), without build folders or other local output.
log "Copying the tree"
mkdir -p "$copy"
if git -C "$ROOT" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    (cd "$ROOT" && git ls-files -z --cached --others --exclude-standard | tar --null -T - --ignore-failed-read -cf -) |
        tar -C "$copy" -xf -
else
    tar -C "$ROOT" --exclude='./build*' --exclude=./out -cf - . | tar -C "$copy" -xf -
fi

# The source package first, from the clean copy: lintian checks it too.
log "Building the source package"
(cd "$work" && dpkg-source -b torka)

log "Building the package"
# The copy's folder is new each time: ccache hashes paths relative to it, so the package
# builds of one machine share their objects.
launcher=()
if use_ccache; then
    ccache_env "$copy"
    launcher=(TORKA_COMPILER_LAUNCHER=ccache)
fi
(cd "$copy" && env "${launcher[@]}" DEB_BUILD_OPTIONS="nocheck noautodbgsym parallel=$JOBS" dpkg-buildpackage -b -us -uc)

# The same build as a release archive of bundles and programs, for other distributions.
release_archive "$copy/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)" "$(uname -m)"

mkdir -p "$ROOT/out/package"
rm -f "$ROOT/out/package/"torka_*
mv "$work"/torka_*.deb "$work"/torka_*.dsc "$work"/torka_*.tar.* "$ROOT/out/package/"
echo "Package: $(ls "$ROOT/out/package/"torka_*.deb)"
echo "Source package: $(ls "$ROOT/out/package/"torka_*.dsc)"
