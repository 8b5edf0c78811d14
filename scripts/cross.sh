#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds TORKA for another processor with Debian's cross toolchain, in build-ARCH/: the
# LV2, the VST3, the Standalone, torka, the unit and reference tests and the benchmark.
# Installs what it needs first (the foreign architecture, the cross compiler, qemu and the
# target's packages of the libraries the build links). Then, with --test, runs the tests
# under qemu, the benchmark once for correctness, and compares every factory preset's
# sound with this machine's own build, bit for bit (which it builds first if needed). It
# ends with the release archive out/release/TORKA-VERSION-linux-ARCH.tar.gz.
#   scripts/cross.sh aarch64 [--test]
set -euo pipefail
source "$(dirname "$0")/lib.sh"

arch=${1:-}
run_tests=no
[ "${2:-}" = --test ] && run_tests=yes
case $arch in
    aarch64) debian_arch=arm64 triplet=aarch64-linux-gnu ;;
    *) echo "usage: scripts/cross.sh aarch64 [--test]" >&2; exit 2 ;;
esac

ensure_cross "$debian_arch" libflac-dev libxxhash-dev libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev \
    libasound2-dev libjack-jackd2-dev libgtest-dev libbenchmark-dev liblilv-dev libc6 libstdc++6
ensure_packages "${BUILD_PACKAGES[@]}"

# JUCE's modules do not depend on the architecture; its juceaide runs here.
juce_dir=$(ls -d /usr/lib/"$(dpkg-architecture -qDEB_HOST_MULTIARCH)"/cmake/JUCE-* | head -n 1)
native=$(build_dir)
cross=$ROOT/build-$arch

TORKA_BUILD_DIR=$cross configure -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/$triplet.cmake" -DJUCE_DIR="$juce_dir" \
    -DTORKA_BUILD_TESTS=ON -DTORKA_BUILD_HOST=OFF -DTORKA_BUILD_BENCHMARKS=ON -DTORKA_FUZZ=OFF -DTORKA_SANITIZERS= \
    -DTORKA_NATIVE_BUILD_DIR="$native"
TORKA_BUILD_DIR=$cross build

if [ $run_tests = yes ]; then
    ensure_packages "${TEST_PACKAGES[@]}"
    if [ ! -x "$native/tools/cli/torka" ] || [ ! -x "$native/tests/torka-lilv-host" ]; then
        log "Building this machine's torka, LV2 and LV2 host to compare with"
        [ -f "$native/CMakeCache.txt" ] || configure
        build --target torka Torka_LV2 torka-lilv-host
    fi
    log "Running the $arch tests under qemu"
    (cd "$cross" && ctest --output-on-failure -j"$JOBS" --timeout 1200)
    log "The benchmark under qemu, once through, for correctness only"
    qemu-"$arch" "$cross/bench/torka_bench" --benchmark_min_time=0.001 > "$cross/bench.txt" ||
        { cat "$cross/bench.txt"; exit 1; }
    tail -n 3 "$cross/bench.txt"
fi

release_archive "$cross" "$arch"
