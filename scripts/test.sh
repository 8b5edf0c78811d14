#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole test suite: installs what is missing, builds everything, runs every test
# through CTest (unit tests, the built VST3 and LV2 in real hosts, windows under Xvfb),
# a bounded fuzzing run, builds and checks the Debian package, and cross-builds for
# aarch64 and tests that build under qemu. Ends with a table of its steps and their times.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_step_table
install_packages() { ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"; }
native_build() {
    configure -DTORKA_BUILD_TESTS=ON -DTORKA_BUILD_HOST=ON -DTORKA_BUILD_BENCHMARKS=ON -DTORKA_FUZZ=OFF -DTORKA_SANITIZERS=
    build
}
ctest_all() {
    log "Running the tests"
    export TORKA_TEST_OUTPUT=${TORKA_TEST_OUTPUT:-$ROOT/out/test-output}
    mkdir -p "$TORKA_TEST_OUTPUT"
    (cd "$(build_dir)" && ctest --output-on-failure -j"$JOBS" --timeout 900)
}
fuzz_fixed() {
    log "Fuzzing the state and preset readers (clang, AddressSanitizer, UBSan): a fixed run of each"
    fuzz runs 20000
}
package_and_check() {
    log "Building the Debian package and checking it (lintian, its layout, lilv, torka, man)"
    "$ROOT/scripts/package.sh"
    TORKA_REFERENCE=$(build_dir)/tools/cli/torka "$ROOT/tests/package/check_package.sh" \
        "$ROOT"/out/package/torka_*_"$(dpkg --print-architecture)".deb "$(project_version)"
}
cross_aarch64() {
    log "Cross-building for aarch64; its tests under qemu, and every factory preset's sound against this build's"
    "$ROOT/scripts/cross.sh" aarch64 --test
}

step "Packages" install_packages
step "Native build" native_build
step "CTest (native)" ctest_all
step "Fuzz build and fixed runs" fuzz_fixed
step "Debian package: build and checks" package_and_check
step "aarch64: build, qemu tests, sounds" cross_aarch64

echo "Test pictures and renders: $TORKA_TEST_OUTPUT"
