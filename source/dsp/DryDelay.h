// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

namespace hoa::dsp
{
// Delays one or two channels by a whole number of samples, a block at a time: the dry
// signal the bypass fades to, held back by the latency the plug-in reports. Each channel
// keeps only the last `delay` samples it was given, so a block costs a few block copies
// rather than a push and a pop per sample. Allocates only in prepare.
class DryDelay
{
public:
    // The longest delay: a latency above it would be reported in full, but the dry
    // signal would lag by only this much.
    static constexpr int longestDelay = 4096;

    void prepare (int numChannels, int delaySamples)
    {
        delay = (size_t) std::clamp (delaySamples, 0, longestDelay);
        for (size_t c = 0; c < held.size(); ++c)
        {
            held[c].assign (c < (size_t) numChannels ? delay : 0, 0.0f);
            spare[c].assign (held[c].size(), 0.0f);
        }
    }

    void reset()
    {
        for (auto& h : held)
            std::fill (h.begin(), h.end(), 0.0f);
    }

    int getDelay() const noexcept { return (int) delay; }

    // Replaces the n samples of channel c by the ones `delay` samples earlier.
    void process (size_t c, float* x, size_t n) noexcept
    {
        if (delay == 0 || c >= held.size() || held[c].size() != delay || n == 0)
            return;

        auto* h = held[c].data();
        auto* s = spare[c].data();
        const auto bytes = [] (size_t count) { return count * sizeof (float); };

        if (n >= delay)
        {
            // Out: what was held, then the block less its last `delay` samples, which
            // are held next.
            std::memcpy (s, x + n - delay, bytes (delay));
            std::memmove (x + delay, x, bytes (n - delay));
            std::memcpy (x, h, bytes (delay));
            held[c].swap (spare[c]);
        }
        else
        {
            // Out: the oldest n held; held next: the rest of them, then the block.
            std::memcpy (s, x, bytes (n));
            std::memcpy (x, h, bytes (n));
            std::memmove (h, h + n, bytes (delay - n));
            std::memcpy (h + delay - n, s, bytes (n));
        }
    }

private:
    size_t delay = 0;
    std::array<std::vector<float>, 2> held, spare;
};
} // namespace hoa::dsp
