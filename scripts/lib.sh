# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the scripts: package installation and the build folder.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${TORKA_JOBS:-$(nproc)}

# The build folder; TORKA_BUILD_DIR=... before a call to configure or build picks another.
build_dir() { echo "${TORKA_BUILD_DIR:-$ROOT/build}"; }

# Everything the build, the tests and the tools need, all from Debian's archive.
BUILD_PACKAGES=(cmake make g++ pkg-config ccache juce-modules-source libflac-dev libxxhash-dev libfreetype-dev
                libfontconfig-dev libxcursor-dev libxinerama-dev libxrandr-dev libxext-dev libjack-jackd2-dev
                libpng-dev libx11-dev fonts-liberation2 patch dpf-source)
TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev xvfb xauth x11-utils lilv-utils lv2-dev sordi liblilv-dev
               jalv jackd2 strace xsettingsd x11-xserver-utils fonts-jetbrains-mono sox sndfile-programs
               clang libclang-rt-14-dev qemu-user lv2file gstreamer1.0-tools gstreamer1.0-plugins-base
               gstreamer1.0-plugins-good gstreamer1.0-plugins-bad ecasound libxtst-dev qtractor imagemagick
               parallel xxhash time bc)

# What scripts/package.sh needs besides the build's packages, and what checks the package.
PACKAGE_PACKAGES=(debhelper dpkg-dev lintian man-db lilv-utils sox)

project_version() { sed -n 's/^project(TORKA VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt"; }

log() { printf '\n\033[1m== %s\033[0m\n' "$*"; }

# Says how to reach a program installed into DIR by its name alone, when DIR is not on PATH.
path_note() {
    local dir=$1 program=$2
    case ":$PATH:" in
        *":$dir:"* | *":$dir/:"*) return 0 ;;
    esac
    echo
    echo "Note: $dir is not on your PATH, so typing $program will not find it yet."
    echo "Add this line to ~/.profile (or ~/.bashrc, ~/.zshrc), then open a new terminal:"
    # shellcheck disable=SC2016 # the line is to be written as it stands
    echo "    export PATH=\"${dir/#$HOME/\$HOME}:\$PATH\""
}

ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    log "Installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" ||
        { "${sudo[@]}" apt-get update && "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; }
}

# What cross-building for another Debian architecture needs on this machine: dpkg's
# foreign architecture, Debian's cross compiler and qemu (the build runs its own programs
# on what it builds), then PACKAGE:ARCH for each package named after it.
#   ensure_cross ARCH [PACKAGE...]
ensure_cross() {
    local arch=$1 sudo=()
    shift
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        log "Adding the $arch architecture to dpkg"
        "${sudo[@]}" dpkg --add-architecture "$arch"
        "${sudo[@]}" apt-get update
    fi
    local targets=("$@")
    ensure_packages "crossbuild-essential-$arch" qemu-user "${targets[@]/%/:$arch}"
}

# Every build goes through ccache, so a second build of the same sources (in this folder,
# another clone, the package's copy or the fuzz and cross folders) takes objects from the
# cache. Paths under the tree are hashed relative to it, so clones elsewhere hit too.
# TORKA_CCACHE=0 builds without it.
use_ccache() { [ "${TORKA_CCACHE:-1}" != 0 ] && command -v ccache > /dev/null; }
ccache_env() {
    export CCACHE_BASEDIR=$1 CCACHE_NOHASHDIR=1
    # Named outright: debhelper gives the package build a HOME of its own, where ccache
    # would otherwise keep a cache that dies with the copy.
    use_ccache && CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)} && export CCACHE_DIR
    return 0
}
compiler_launcher() {
    use_ccache && echo "-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
    return 0
}

configure() {
    log "Configuring $(build_dir)"
    ccache_env "$ROOT"
    # shellcheck disable=SC2046 # the launcher options are words of their own
    cmake -S "$ROOT" -B "$(build_dir)" -DCMAKE_BUILD_TYPE=Release $(compiler_launcher) "$@"
}

build() {
    log "Building $*"
    ccache_env "$ROOT"
    cmake --build "$(build_dir)" -j"$JOBS" "$@"
}

# A table of steps, printed when the script ends (also when a step fails, which the
# table marks): each step's time and how many compilations ccache answered and made.
#   start_step_table; step NAME COMMAND...
# A step may set step_note to add a word to its row ("not run: ...").
start_step_table() {
    step_rows=()
    current_step=
    step_note=
    step_t0=0
    table_t0=$(date +%s)
    trap step_table EXIT
}
ccache_counts() {
    if command -v ccache > /dev/null; then
        ccache --print-stats | awk -F'\t' '$1 ~ /^(direct|preprocessed)_cache_hit$/ { h += $2 }
                                           $1 == "cache_miss" { m = $2 } END { print h + 0, m + 0 }'
    else
        echo 0 0
    fi
}
minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
step() {
    # Names of their own: the step's command sees them (bash scopes dynamically).
    local step_name=$1 hits0 misses0 hits1 misses1
    shift
    current_step=$step_name
    step_note=
    step_t0=$(date +%s)
    read -r hits0 misses0 < <(ccache_counts)
    "$@"
    read -r hits1 misses1 < <(ccache_counts)
    step_rows+=("$(printf '%-36s %6s  %7d %7d  %s' "$step_name" "$(minutes $(($(date +%s) - step_t0)))" \
        $((hits1 - hits0)) $((misses1 - misses0)) "$step_note")")
    current_step=
}
step_table() {
    local status=$? row
    [ -n "$current_step" ] &&
        step_rows+=("$(printf '%-36s %6s  %7s %7s  failed' "$current_step" "$(minutes $(($(date +%s) - step_t0)))" - -)")
    echo
    printf '%-36s %6s  %7s %7s\n' "Step" "Time" "Cached" "Built"
    for row in "${step_rows[@]}"; do echo "$row"; done
    printf '%-36s %6s\n' "Total" "$(minutes $(($(date +%s) - table_t0)))"
    exit $status
}

# The demo mix through three factory presets: render_demo TORKA DIR. The renders are
# 32-bit floating point, so a preset that peaks above 0 dBFS (PUNCHY DRUMS does on this
# mix) is kept whole rather than clipped in the file.
render_demo() {
    local torka=$1 dir=$2 preset
    "$torka" demo-signal "$dir/demo-mix.wav" --seconds 8
    for preset in "WARM MASTER" "PUNCHY DRUMS" "HOT TAPE"; do
        "$torka" render "$dir/demo-mix.wav" "$dir/demo-mix - $preset.wav" --preset "$preset" --bits 32
    done
}

# Packs a build's plug-ins and programs into out/release/TORKA-VERSION-linux-ARCH.tar.gz:
# release_archive BUILD_DIR ARCH.
release_archive() {
    local build=$1 arch=$2 version name staging products
    version=$(project_version)
    name=TORKA-$version-linux-$arch
    products=$build/Torka_artefacts/Release
    staging=$(mktemp -d)
    mkdir -p "$staging/$name" "$ROOT/out/release"
    cp -r "$products/LV2/TORKA.lv2" "$products/VST3/TORKA.vst3" "$products/CLAP/TORKA.clap" "$staging/$name/"
    cp -r "$products/VST3/Presets" "$staging/$name/VST3 Presets"
    cp "$build/tools/cli/torka" "$staging/$name/"
    cp "$products/Standalone/TORKA" "$staging/$name/torka-standalone"
    cp "$ROOT/LICENSE" "$staging/$name/"
    tar -C "$staging" -czf "$ROOT/out/release/$name.tar.gz" "$name"
    rm -rf "$staging"
    echo "Release archive: out/release/$name.tar.gz"
}

# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on all code, in build/fuzz) and runs each from the committed inputs: "fuzz runs N" for N
# executions from a fixed seed (the same every time), "fuzz seconds N" for N seconds.
fuzz() {
    local seconds=0 runs=0
    case $1 in
        runs) runs=$2 ;;
        seconds) seconds=$2 ;;
        *) echo "fuzz runs N | fuzz seconds N"; return 2 ;;
    esac
    CC=clang CXX=clang++ TORKA_BUILD_DIR=$ROOT/build/fuzz configure -DTORKA_FUZZ=ON -DTORKA_FUZZ_SECONDS="$seconds" -DTORKA_FUZZ_RUNS="$runs" \
        -DTORKA_BUILD_TESTS=OFF -DTORKA_BUILD_HOST=OFF -DTORKA_BUILD_BENCHMARKS=OFF
    TORKA_BUILD_DIR=$ROOT/build/fuzz build --target fuzz_state fuzz_preset
    (cd "$ROOT/build/fuzz" && ctest --output-on-failure -L fuzz)
}
