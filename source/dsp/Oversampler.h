// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

namespace hoa::dsp
{
// 2^order times oversampling through cascaded 2x half-band stages, each a polyphase pair
// of first-order allpass chains: the filters of juce::dsp::Oversampling<float> with
// filterHalfBandPolyphaseIIR at maximum quality (the same designs, written out in
// HalfBandDesigns.h, the same order of arithmetic, state snapping and buffer layout, so
// the output is the same to the bit), and the same interface for what the chain uses of it.
//
// What makes it faster: both channels of a stereo block step through the allpass
// sections together in the lanes of one vector, and the sections of a path are unrolled
// with their states in registers, so a sample costs about the latency of one section
// instead of a round trip through memory per section and channel.
class Oversampler
{
public:
    // order 0...4; order 0 passes the block through unchanged.
    Oversampler (size_t numChannels, size_t order);
    ~Oversampler();

    // Allocates the stage buffers for blocks of up to maximumBlockSize host samples.
    void initProcessing (size_t maximumBlockSize);

    // Clears every filter state and buffer.
    void reset() noexcept;

    // Whether every filter state is exactly +0: silence then goes up and down as silence
    // and leaves them so.
    bool isAtRest() const noexcept;

    // Group delay at low frequencies of the whole up-and-down path, in host samples:
    // 4.43 at order 2.
    float getLatencyInSamples() const noexcept { return latency; }

    size_t getOversamplingFactor() const noexcept { return (size_t) 1 << stages.size(); }

    // The raised-rate copy of the block; empty until initProcessing. Like JUCE's, it has
    // every channel the oversampler was made for; the block's own come first.
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& block) noexcept;

    // Brings the raised-rate block back down into the caller's block.
    void processSamplesDown (juce::dsp::AudioBlock<float>& block) noexcept;

private:
    struct Stage;

    size_t numChannels;
    std::vector<std::unique_ptr<Stage>> stages;
    juce::AudioBuffer<float> passThrough; // order 0: the block's copy
    float latency = 0.0f;
    bool isReady = false;
};
} // namespace hoa::dsp
