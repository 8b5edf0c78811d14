#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The deeper checks, too slow for every CI run:
#   1. the whole test suite built with AddressSanitizer, UndefinedBehaviorSanitizer and
#      LeakSanitizer (the editor opened and closed 100 times among them);
#   2. ThreadSanitizer: the threads test (audio, host automation, the editor, presets, and
#      state saved and restored from a host thread, all at once), the validator's
#      state checks, state set from a background thread among them, on the three built
#      formats, host and plug-in both instrumented, and torka's batch on two jobs with a
#      manifest, interrupted by Ctrl-C, then resumed;
#   3. each libFuzzer target for FUZZ_MINUTES minutes (default 10) from the seeds; crash
#      inputs land in tests/fuzz/regressions/, which the unit tests replay;
#   4. Ardour 7, headless: both formats in one session, processed and bypassed by Ardour,
#      exported and compared with the dry track (not in CI: Ardour's exporter crashes now
#      and then on its own, so each export gets a few tries);
#   5. the Debian package installed with apt on this machine (as root), found by lilv,
#      a host, man and the shell, then purged, leaving nothing behind; then the arm64
#      package, cross-built and checked as CI checks this machine's, its torka under qemu
#      rendering as this machine's does, to the bit;
#   6. JUCE 8: the whole tree built against the JUCE 8 install (or .tar.gz of one) that
#      JUCE8=... names (not Debian's, so not for releases) and every test run;
#   7. every unit and real-time test on an emulated x86-64 processor without AVX2
#      (qemu-x86_64 -cpu Nehalem), where the SSE2 clones run (CI runs the reference ones);
#   8. Steinberg's VST3 validator in its extensive mode, when the machine has it (CI runs
#      it too, when present); the summary says when it was not there;
#   9. Qtractor opening the CLAP's editor as a user does, under Xvfb: its window at its
#      size, painted, nothing reported against the plug-in; the screenshot stays in
#      build/qtractor-editor.png;
#  10. Slurm on this machine, a one-node cluster of its own: the recipe's job array renders
#      the unsharded batch, and a task cancelled, then submitted again, completes it.
# The summary at the end gives each step's time.
# The sanitizer, fuzz and JUCE 8 steps have build folders of their own under build/. Run
# one step: deep-checks.sh asan|tsan|fuzz|ardour|package|juce8|sse2|validator|qtractor|slurm
set -euo pipefail
source "$(dirname "$0")/lib.sh"

steps=${1:-"asan tsan fuzz ardour package juce8 sse2 validator qtractor slurm"}
minutes=${FUZZ_MINUTES:-10}
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

deep_step() {
    local step=$1
    case $step in
    asan)
        log "AddressSanitizer + UndefinedBehaviorSanitizer + LeakSanitizer: the whole suite"
        TORKA_BUILD_DIR=$ROOT/build/asan configure -DTORKA_SANITIZERS=address,undefined -DTORKA_BUILD_BENCHMARKS=OFF
        TORKA_BUILD_DIR=$ROOT/build/asan build
        (cd "$ROOT/build/asan" &&
            ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
            LSAN_OPTIONS=suppressions=$ROOT/tests/support/lsan.supp \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            ctest --output-on-failure -j"$JOBS" --timeout 1800)
        ;;
    tsan)
        log "ThreadSanitizer: the threads test and the validator's state checks"
        TORKA_BUILD_DIR=$ROOT/build/tsan configure -DTORKA_SANITIZERS=thread -DTORKA_BUILD_BENCHMARKS=OFF -DTORKA_BUILD_HOST=ON
        TORKA_BUILD_DIR=$ROOT/build/tsan build --target torka_gui_tests Torka_VST3 Torka_LV2 Torka_CLAP torka-validate torka
        export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/support/tsan.supp"
        # Windows drawn through X shared memory: ThreadSanitizer does not see a segment
        # detached and another attached at the same address, and reports the host's and
        # the plug-in's JUCE writing the same bytes unsynchronised. Plain images instead.
        export XVFB_ARGS="-extension MIT-SHM"
        "$ROOT/tests/support/with-xvfb.sh" "$ROOT/build/tsan/tests/torka_gui_tests" --gtest_filter='ThreadSafety.*'
        artefacts=$ROOT/build/tsan/Torka_artefacts/Release
        home=$(mktemp -d)
        HOME=$home "$ROOT/tests/support/with-xvfb.sh" "$ROOT/build/tsan/tools/validate/torka-validate" --state-only \
            "$artefacts/VST3/TORKA.vst3" "$artefacts/LV2/TORKA.lv2" "$artefacts/CLAP/TORKA.clap"
        rm -rf "$home"

        # torka's batch on two jobs, stopped by Ctrl-C in the middle: no race, nothing half-written.
        work=$(mktemp -d)
        torka=$ROOT/build/tsan/tools/cli/torka
        mkdir "$work/in" "$work/out"
        "$torka" demo-signal "$work/in/a.wav" --seconds 30 > /dev/null
        for name in b c d; do cp "$work/in/a.wav" "$work/in/$name.wav"; done
        status=0
        # With a manifest and drawn settings, so the two jobs hash files and append lines too.
        record=(--manifest "$work/manifest.jsonl" --vary Heat=0:30 --seed 3)
        "$torka" render "$work/in" --out-dir "$work/out" --jobs 2 "${record[@]}" > "$work/log" 2>&1 & torka_pid=$!
        sleep 3
        kill -INT $torka_pid
        wait $torka_pid || status=$?
        cat "$work/log"
        # Files finished before the signal stay; nothing else may.
        leftovers=$(ls -A "$work/out" | grep -vxE '[abcd]\.wav' || true)
        resumed=0
        "$torka" render "$work/in" --out-dir "$work/out" --jobs 2 "${record[@]}" --resume > "$work/log" 2>&1 || resumed=$?
        cat "$work/log"
        rm -rf "$work"
        [ "$status" = 130 ] || { echo "torka's batch exited with $status after SIGINT, not 130"; exit 1; }
        [ -z "$leftovers" ] || { echo "torka's interrupted batch left: $leftovers"; exit 1; }
        [ "$resumed" = 0 ] || { echo "torka's batch, resumed, exited with $resumed"; exit 1; }
        echo "ok: torka's batch on two jobs, interrupted, exited 130 and left nothing; resumed, it finished"
        unset TSAN_OPTIONS
        ;;
    fuzz)
        log "libFuzzer, $minutes minutes per target"
        fuzz seconds $((minutes * 60))
        ;;
    ardour)
        log "Ardour 7, headless: the LV2 and the VST3 processed and bypassed, exported"
        ensure_packages ardour python3
        configure
        build --target Torka_VST3 Torka_LV2
        artefacts=$(build_dir)/Torka_artefacts/Release
        work=$(mktemp -d)
        (
            export HOME=$work/home LV2_PATH=$artefacts/LV2
            mkdir -p "$HOME/.vst3"
            # Ardour trusts its scan only if it is newer than the plug-in: keep the build's times.
            cp -R --preserve=timestamps "$artefacts/VST3/TORKA.vst3" "$HOME/.vst3/"
            LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner "$HOME/.vst3/TORKA.vst3"
            lua=$ROOT/scripts/ardour/session.lua
            ardour7-lua "$lua" create "$work/session" torka "$(lv2ls)" TORKA
            ardour7-lua "$lua" record "$work/session" torka 3
            for track in dry lv2 vst3 lv2_bypassed vst3_bypassed; do
                ardour7-lua "$lua" only "$work/session" torka "$track"
                for try in 1 2 3 4 5; do
                    ardour7-export -b 32 -o "$work/$track.wav" "$work/session" torka > "$work/export.log" 2>&1 && break
                    echo "ardour7-export failed (try $try of 5)"
                    [ "$try" = 5 ] && { cat "$work/export.log"; exit 1; }
                done
            done
            python3 "$ROOT/scripts/ardour/compare.py" "$work"
        )
        rm -rf "$work"
        ;;
    package)
        log "The Debian package installed and removed on this machine"
        [ "$(id -u)" = 0 ] || { echo "the package step installs a package: run it as root"; exit 1; }
        dpkg-query -W -f='${Status}' torka 2>/dev/null | grep -q 'install ok installed' &&
            { echo "torka is already installed here: the step would remove it"; exit 1; }
        configure -DTORKA_BUILD_HOST=ON
        build --target torka-host torka
        "$ROOT/scripts/package.sh"
        TORKA_HOST=$(build_dir)/tools/host/torka-host "$ROOT/tests/package/check_installed.sh" \
            "$ROOT"/out/package/torka_*_"$(dpkg --print-architecture)".deb
        log "The arm64 package, cross-built: its layout, lintian, and its torka under qemu against this machine's"
        "$ROOT/scripts/package.sh" arm64
        TORKA_REFERENCE=$(build_dir)/tools/cli/torka "$ROOT/tests/package/check_package.sh" \
            "$ROOT"/out/package/torka_*_arm64.deb "$(project_version)"
        ;;
    juce8)
        log "JUCE 8: the whole tree built and tested against it"
        # JUCE8 is a JUCE 8 install (the folder given to its cmake --install) or a .tar.gz of one.
        [ -n "${JUCE8:-}" ] || { echo "set JUCE8 to a JUCE 8 install or an archive of one (docs/contributing.md says how to make one)"; exit 1; }
        if [ -d "$JUCE8" ]; then
            prefix=$(cd "$JUCE8" && pwd)
        else
            [ -f "$JUCE8" ] || { echo "JUCE8=$JUCE8: no such folder or archive"; exit 1; }
            sdk=$ROOT/build/juce8-sdk
            rm -rf "$sdk"
            mkdir -p "$sdk"
            tar xzf "$JUCE8" -C "$sdk"
            prefix=$(dirname "$(find "$sdk" -path '*/lib/cmake/JUCE-8*' -prune | head -n 1)")
            prefix=${prefix%/lib/cmake}
        fi
        ls -d "$prefix"/lib/cmake/JUCE-8* > /dev/null 2>&1 || { echo "no JUCE 8 CMake package under $prefix/lib/cmake"; exit 1; }
        TORKA_BUILD_DIR=$ROOT/build/juce8 configure -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_PACKAGE_PREFER_CONFIG=ON \
            -DTORKA_BUILD_TESTS=ON -DTORKA_BUILD_HOST=ON -DTORKA_BUILD_BENCHMARKS=OFF -DTORKA_FUZZ=OFF -DTORKA_SANITIZERS=
        grep -q "^JUCE_DIR:PATH=$prefix/" "$ROOT/build/juce8/CMakeCache.txt" ||
            { echo "the JUCE 8 build folder found another JUCE"; exit 1; }
        TORKA_BUILD_DIR=$ROOT/build/juce8 build
        (cd "$ROOT/build/juce8" && ctest --output-on-failure -j"$JOBS" --timeout 900)
        ;;
    sse2)
        log "Every unit and real-time test on a processor without AVX2 (qemu-x86_64 -cpu Nehalem)"
        ensure_packages qemu-user
        configure
        build --target torka_tests torka_realtime_tests
        for tests in torka_tests torka_realtime_tests; do
            (cd "$(build_dir)/tests" && TORKA_EXPECTED_CLONE=default qemu-x86_64 -cpu Nehalem "./$tests" --gtest_brief=1)
        done
        ;;
    validator)
        log "Steinberg's VST3 validator, extensive mode"
        configure
        build --target Torka_VST3
        status=0
        "$ROOT/tests/host/run_vst3_validator.sh" "$(build_dir)/Torka_artefacts/Release/VST3/TORKA.vst3" || status=$?
        if [ $status = 77 ]; then
            step_note="not run: no validator on this machine"
        elif [ $status != 0 ]; then
            exit 1
        fi
        ;;
    qtractor)
        log "Qtractor opens the CLAP's editor"
        ensure_packages xdotool imagemagick
        configure
        build --target Torka_CLAP
        "$ROOT/tests/host/qtractor_editor.sh" "$(build_dir)/Torka_artefacts/Release/CLAP/TORKA.clap" "$(build_dir)/qtractor-editor.png"
        step_note="screenshot: $(build_dir)/qtractor-editor.png"
        ;;
    slurm)
        log "Slurm, a one-node cluster: the recipe's job array, a task cancelled and submitted again"
        configure
        build --target torka
        "$ROOT/tests/scripts/check_slurm_cluster.sh" "$ROOT" "$(build_dir)/tools/cli/torka"
        ;;
    *)
        echo "unknown step $step (asan, tsan, fuzz, ardour, package, juce8, sse2, validator, qtractor or slurm)"
        exit 2
        ;;
    esac
}

start_step_table
for step in $steps; do
    step "$step" deep_step "$step"
done
log "Deep checks passed"
