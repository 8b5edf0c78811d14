#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole test suite: installs what is missing, builds everything, runs every test
# through CTest (unit tests, the built VST3 and LV2 in real hosts, windows under Xvfb),
# a bounded fuzzing run, builds and checks the Debian package, and cross-builds for
# aarch64 and tests that build under qemu.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start=$(date +%s)
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure -DTORKA_BUILD_TESTS=ON -DTORKA_BUILD_HOST=ON -DTORKA_BUILD_BENCHMARKS=ON -DTORKA_FUZZ=OFF -DTORKA_SANITIZERS=
build

log "Running the tests"
export TORKA_TEST_OUTPUT=${TORKA_TEST_OUTPUT:-$ROOT/out/test-output}
mkdir -p "$TORKA_TEST_OUTPUT"
(cd "$(build_dir)" && ctest --output-on-failure -j"$JOBS" --timeout 900)

log "Fuzzing the state and preset readers (clang, AddressSanitizer, UBSan): a fixed run of each"
fuzz runs 20000

log "Building the Debian package and checking it (lintian, its layout, lilv, torka, man)"
"$ROOT/scripts/package.sh"
"$ROOT/tests/package/check_package.sh" "$ROOT"/out/package/torka_*.deb "$(sed -n 's/^project(TORKA VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"

log "Cross-building for aarch64; its tests under qemu, and every factory preset's sound against this build's"
"$ROOT/scripts/cross.sh" aarch64 --test

echo "Test pictures and renders: $TORKA_TEST_OUTPUT"
echo "Test command took $(( $(date +%s) - start )) s"
