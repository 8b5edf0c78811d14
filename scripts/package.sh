#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package torka_VERSION_ARCH.deb from a clean copy of the tree (a
# binary-only build with debhelper, without the test suite) and leaves it in out/package/
# with the source package (torka_VERSION.dsc and its tarball) made from the same copy,
# and the same build's bundles and programs in out/release/TORKA-VERSION-linux-CPU.tar.gz.
# ARCH is this machine's Debian architecture, or another one (arm64) to cross-build for,
# with Debian's cross compiler and the target's packages, which it installs first.
#   scripts/package.sh [ARCH]
set -euo pipefail
source "$(dirname "$0")/lib.sh"

build_arch=$(dpkg --print-architecture)
arch=${1:-$build_arch}
case $arch in
    "$build_arch" | arm64) ;;
    *) echo "usage: scripts/package.sh [arm64]: TORKA is built for amd64 and arm64" >&2; exit 2 ;;
esac
ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
cross=()
if [ "$arch" != "$build_arch" ]; then
    ensure_cross "$arch"
    cross=(-a "$arch")
    # The target's packages of everything debian/control asks to build with.
    if ! (cd "$ROOT" && dpkg-checkbuilddeps -a "$arch" 2> /dev/null); then
        sudo=()
        [ "$(id -u)" -ne 0 ] && sudo=(sudo)
        log "Installing the $arch packages the build needs"
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get build-dep -y --no-install-recommends -a "$arch" "$ROOT"
    fi
fi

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
(cd "$copy" && env "${launcher[@]}" DEB_BUILD_OPTIONS="nocheck noautodbgsym parallel=$JOBS" \
    dpkg-buildpackage -b "${cross[@]}" -us -uc)

# The same build as a release archive of bundles and programs, for other distributions.
release_archive "$copy/obj-$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2> /dev/null)" \
    "$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_CPU 2> /dev/null)"

# Another architecture's package stays beside this one's; the source package is the same.
mkdir -p "$ROOT/out/package"
rm -f "$ROOT/out/package/"torka_*_"$arch".deb "$ROOT/out/package/"torka_*.dsc "$ROOT/out/package/"torka_*.tar.*
mv "$work"/torka_*.deb "$work"/torka_*.dsc "$work"/torka_*.tar.* "$ROOT/out/package/"
echo "Package: $(ls "$ROOT/out/package/"torka_*_"$arch".deb)"
echo "Source package: $(ls "$ROOT/out/package/"torka_*.dsc)"
