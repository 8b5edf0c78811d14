// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/HalfBandDesigns.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace torka::test
{
// One of JUCE's half-band designs in the table's order: the direct path's coefficients,
// a NaN between the paths, then the delayed path's after its pure delay.
inline std::vector<float> jucesHalfBandDesign (float transitionWidth, float stopbandDb)
{
    const auto design = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    std::vector<float> v;
    for (auto* section : design.directPath)
        v.push_back (section->coefficients[0]);
    v.push_back (NAN);
    for (int k = 1; k < design.delayedPath.size(); ++k)
        v.push_back (design.delayedPath.getObjectPointer (k)->coefficients[0]);
    return v;
}

// A table entry in the same order.
inline std::vector<float> tableHalfBandDesign (const hoa::dsp::HalfBandDesign& d)
{
    const auto* a = d.coefficients.data();
    std::vector<float> v (a, a + d.numDirect);
    v.push_back (NAN);
    v.insert (v.end(), a + d.numDirect, a + d.numDirect + d.numDelayed);
    return v;
}

// Whether JUCE's FilterDesign gives, on this machine, exactly the filters of the product's
// table: it computes them with the C library, whose last bits may differ by processor.
inline bool jucesHalfBandDesignsAreTheTable()
{
    static const bool same = []
    {
        const auto equal = [] (const std::vector<float>& a, const std::vector<float>& b)
        {
            if (a.size() != b.size())
                return false;
            for (size_t k = 0; k < a.size(); ++k)
                if (! (a[k] == b[k] || (std::isnan (a[k]) && std::isnan (b[k]))))
                    return false;
            return true;
        };
        for (const auto& stage : hoa::dsp::halfBandDesigns)
            for (const auto* d : { &stage.up, &stage.down })
                if (! equal (jucesHalfBandDesign (d->transitionWidth, d->stopbandDb), tableHalfBandDesign (*d)))
                    return false;
        return true;
    }();
    return same;
}
} // namespace torka::test
