#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole test suite: installs what is missing, builds everything, runs every test
# through CTest (unit tests, the built VST3 and LV2 in real hosts, windows under Xvfb),
# a bounded fuzzing run, builds and checks the Debian package, and cross-builds for
# aarch64 and tests that build under qemu. Ends with a table of its steps and their times.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# Each step's name, minutes and compiler-cache figures, printed at the end (also when a
# step fails, which the table marks).
step_rows=()
current_step=
step_t0=0
ccache_counts() {
    if command -v ccache > /dev/null; then
        ccache --print-stats | awk -F'\t' '$1 ~ /^(direct|preprocessed)_cache_hit$/ { h += $2 }
                                           $1 == "cache_miss" { m = $2 } END { print h + 0, m + 0 }'
    else
        echo 0 0
    fi
}
step() {
    local name=$1 hits0 misses0 hits1 misses1
    shift
    current_step=$name
    step_t0=$(date +%s)
    read -r hits0 misses0 < <(ccache_counts)
    "$@"
    read -r hits1 misses1 < <(ccache_counts)
    step_rows+=("$(printf '%-34s %6s  %7d %7d' "$name" "$(minutes $(($(date +%s) - step_t0)))" \
        $((hits1 - hits0)) $((misses1 - misses0)))")
    current_step=
}
minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
step_table() {
    local status=$? row
    [ -n "$current_step" ] && step_rows+=("$(printf '%-34s %6s  (failed)' "$current_step" "$(minutes $(($(date +%s) - step_t0)))")")
    echo
    printf '%-34s %6s  %7s %7s\n' "Step" "Time" "Cached" "Built"
    for row in "${step_rows[@]}"; do echo "$row"; done
    printf '%-34s %6s\n' "Test command" "$(minutes $(($(date +%s) - start)))"
    exit $status
}
start=$(date +%s)
trap step_table EXIT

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
    "$ROOT/tests/package/check_package.sh" "$ROOT"/out/package/torka_*.deb "$(project_version)"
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
