#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a built torka_*.deb on this machine (as root, with apt, so its dependencies
# come too), checks that lilv, a VST3 host, man, the shell and torka itself find TORKA,
# then purges it and checks that none of its files is left.
#   check_installed.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
status=0
fail() { echo "FAIL: $*"; status=1; }
ok() { echo "ok: $*"; }
work=$(mktemp -d)

DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb" > "$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; exit 1; }
trap 'dpkg -P torka > /dev/null 2>&1 || true; rm -rf "$work"' EXIT
dpkg -L torka | sort > "$work/files"

# Only the system folder: a copy in ~/.lv2 (scripts/run.sh puts one there) must not count.
LV2_PATH=/usr/lib/lv2 lv2ls | grep -qx https://hollowoak.audio/plugins/torka && ok "lv2ls finds TORKA in /usr/lib/lv2" || fail "lv2ls does not find TORKA"
version=$(dpkg-query -W -f='${Version}' torka)
[ "$(/usr/bin/torka --version)" = "torka $version" ] && ok "/usr/bin/torka --version: $version" || fail "/usr/bin/torka --version: $(/usr/bin/torka --version)"
man -w torka > /dev/null && MANWIDTH=80 man torka 2> /dev/null | grep -q "torka" && ok "man torka" || fail "man torka finds no page"
bash -c 'source /usr/share/bash-completion/completions/torka && complete -p torka' > /dev/null &&
    ok "bash completes torka" || fail "no bash completion"
# A VST3 host's scan: JUCE's hosting finds the bundle in the system folder, loads it and runs it.
host=${TORKA_HOST:-}
if [ -x "$host" ]; then
    HOME=$work "$host" --seconds 0.5 --out "$work/render" /usr/lib/vst3/TORKA.vst3 /usr/lib/lv2/TORKA.lv2 /usr/lib/clap/TORKA.clap \
        > "$work/host.log" 2>&1 && ok "torka-host loads /usr/lib/vst3/TORKA.vst3, /usr/lib/lv2/TORKA.lv2 and /usr/lib/clap/TORKA.clap" ||
        { cat "$work/host.log"; fail "torka-host"; }
else
    echo "skipped the host scan: TORKA_HOST names no torka-host"
fi

dpkg -P torka > /dev/null
left=$(while IFS= read -r f; do [ -f "$f" ] || [ -L "$f" ] && echo "$f"; done < "$work/files"; true)
[ -z "$left" ] && ok "purged, nothing left" || fail "left after purge: $left"
for dir in /usr/lib/lv2/TORKA.lv2 /usr/lib/vst3/TORKA.vst3 /usr/lib/clap/TORKA.clap /usr/share/vst3/presets/HollowOakAudio; do
    [ -e "$dir" ] && fail "$dir is left"
done
LV2_PATH=/usr/lib/lv2 lv2ls | grep -q hollowoak && fail "lv2ls still lists TORKA in /usr/lib/lv2"
exit $status
