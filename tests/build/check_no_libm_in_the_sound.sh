#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The DSP's objects call none of the C library's elementary functions (whose last bits
# differ by processor: glibc picks FMA variants at load time on x86-64, aarch64 has its
# own) and not JUCE's FilterDesign, which calls them: the sound uses PortableMath.h,
# FastMath.h and HalfBandDesigns.h instead. std::sqrt is IEEE-exact and allowed.
#   check_no_libm_in_the_sound.sh OBJECT...
set -euo pipefail
[ $# -gt 0 ] || { echo "no objects given"; exit 2; }

forbidden='^(exp|exp2|exp10|expm1|log|log2|log10|log1p|pow|sin|cos|tan|sincos|asin|acos|atan|atan2|sinh|cosh|tanh|asinh|acosh|atanh|cbrt|hypot|erf|erfc|tgamma|lgamma)[fl]?(@.*)?$|^__.*_finite$|FilterDesign'
status=0
for object in "$@"; do
    [ -f "$object" ] || { echo "missing: $object"; exit 2; }
    calls=$(nm -u -C "$object" | awk '{print $2}' | grep -E "$forbidden" || true)
    if [ -n "$calls" ]; then
        echo "$(basename "$object") calls: $(tr '\n' ' ' <<<"$calls")"
        status=1
    fi
done
[ $status -eq 0 ] && echo "none of $# objects calls the C library's elementary functions"
exit $status
