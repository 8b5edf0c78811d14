// SPDX-License-Identifier: GPL-3.0-or-later
#include "Oversampler.h"
#include "HalfBandDesigns.h"
#include "Lanes.h"
#include "Silence.h"

#include <algorithm>

namespace hoa::dsp
{
namespace
{
    // How many allpass sections each path of a stage has: known when compiling for the
    // designs the oversampler uses, so that the sections unroll with their states in
    // registers; counted at run time otherwise.
    template <int direct, int delayed>
    struct FixedSections
    {
        static constexpr int capacity = direct + delayed;
        static constexpr int numDirect = direct;
        static constexpr int numDelayed = delayed;
    };

    struct AnySections
    {
        static constexpr int capacity = (int) HalfBandDesign::maximumSections;
        int numDirect, numDelayed;
    };

    // A first-order allpass section of the polyphase structure, in JUCE's arithmetic.
    template <typename T>
    T allpass (T alpha, T& state, T x)
    {
        const auto y = alpha * x + state;
        state = x - alpha * y;
        return y;
    }

    // The states of C channels' sections side by side, for the length of one block.
    template <size_t C, typename Sections>
    struct LaneStates
    {
        using F = Frame<C>;
        using T = typename F::Type;

        LaneStates (Sections s, const float* coefficients, float* const* channelStates)
            : sections (s), states (channelStates)
        {
            for (int k = 0; k < total(); ++k)
            {
                float v[C];
                for (size_t c = 0; c < C; ++c)
                    v[c] = states[c][k];
                alpha[(size_t) k] = F::all (coefficients[k]);
                state[(size_t) k] = F::pack (v);
            }
        }

        int total() const { return sections.numDirect + sections.numDelayed; }

        T direct (T x)
        {
            for (int k = 0; k < sections.numDirect; ++k)
                x = allpass (alpha[(size_t) k], state[(size_t) k], x);
            return x;
        }

        T delayed (T x)
        {
            for (int k = sections.numDirect; k < total(); ++k)
                x = allpass (alpha[(size_t) k], state[(size_t) k], x);
            return x;
        }

        void storeBack()
        {
            for (int k = 0; k < total(); ++k)
            {
                float v[C];
                F::unpack (state[(size_t) k], v);
                for (size_t c = 0; c < C; ++c)
                    states[c][k] = v[c];
            }
        }

        Sections sections;
        float* const* states;
        std::array<T, Sections::capacity> alpha {}, state {};
    };

    // The up filter: every input sample gives two outputs, the direct path's and the
    // delayed path's.
    template <size_t C, typename Sections>
    void upsample (Sections sections, const float* coefficients, float* const* states, const float* const* in, float* const* out, size_t n)
    {
        using F = Frame<C>;
        LaneStates<C, Sections> paths (sections, coefficients, states);

        for (size_t i = 0; i < n; ++i)
        {
            const auto x = F::load (in, i);
            F::store (out, 2 * i, paths.direct (x));
            F::store (out, 2 * i + 1, paths.delayed (x));
        }

        paths.storeBack();
    }

    // The down filter: every pair of input samples gives one output, the direct path's
    // result with the delayed path's of the pair before, halved.
    template <size_t C, typename Sections>
    void downsample (Sections sections, const float* coefficients, float* const* states, float* delays, const float* const* in, float* const* out, size_t n)
    {
        using F = Frame<C>;
        LaneStates<C, Sections> paths (sections, coefficients, states);
        auto delay = F::pack (delays);

        for (size_t i = 0; i < n; ++i)
        {
            const auto direct = paths.direct (F::load (in, 2 * i));
            const auto delayed = paths.delayed (F::load (in, 2 * i + 1));
            F::store (out, i, (delay + direct) * 0.5f);
            delay = delayed;
        }

        paths.storeBack();
        F::unpack (delay, delays);
    }

    // Calls fn with the section counts as compile-time constants for the designs in use.
    template <typename Fn>
    void withSections (int numDirect, int numDelayed, Fn&& fn)
    {
        if (numDirect == 4 && numDelayed == 3) return fn (FixedSections<4, 3> {});
        if (numDirect == 3 && numDelayed == 3) return fn (FixedSections<3, 3> {});
        if (numDirect == 3 && numDelayed == 2) return fn (FixedSections<3, 2> {});
        if (numDirect == 2 && numDelayed == 2) return fn (FixedSections<2, 2> {});
        if (numDirect == 2 && numDelayed == 1) return fn (FixedSections<2, 1> {});
        fn (AnySections { numDirect, numDelayed });
    }

    // Runs kernel on the channels two at a time, side by side, and an odd last one alone.
    template <typename Kernel>
    void inPairs (size_t numChannels, Kernel&& kernel)
    {
        size_t c = 0;
        for (; c + 1 < numChannels; c += 2)
            kernel (std::integral_constant<size_t, 2> {}, c);
        if (c < numChannels)
            kernel (std::integral_constant<size_t, 1> {}, c);
    }
} // namespace

struct Oversampler::Stage
{
    // One half-band lowpass as two allpass chains: its coefficients and, per channel, the
    // section states.
    struct Filter
    {
        Filter (size_t numChannels, const HalfBandDesign& design)
            : coefficients (design.coefficients.begin(), design.coefficients.begin() + design.numDirect + design.numDelayed),
              numDirect (design.numDirect),
              numDelayed (design.numDelayed)
        {
            states.assign (numChannels * coefficients.size(), 0.0f);
        }

        float* channelStates (size_t c) { return states.data() + c * coefficients.size(); }

        // Low-frequency group delay in samples of the higher rate: each section is a
        // first-order allpass in z^-2, delaying 2 (1 - a) / (1 + a); the delayed path adds
        // one sample, and the two paths are averaged.
        double latency() const
        {
            double direct = 0.0, delayed = 1.0;
            for (int k = 0; k < (int) coefficients.size(); ++k)
            {
                const auto a = (double) coefficients[(size_t) k];
                (k < numDirect ? direct : delayed) += 2.0 * (1.0 - a) / (1.0 + a);
            }
            return 0.5 * (direct + delayed);
        }

        std::vector<float> coefficients; // direct path, then delayed path
        int numDirect = 0, numDelayed = 0;
        std::vector<float> states;
    };

    Stage (size_t channels, const HalfBandStageDesigns& designs)
        : numChannels (channels),
          up (channels, designs.up),
          down (channels, designs.down),
          delays (channels, 0.0f)
    {
    }

    void initProcessing (size_t maximumInputSamples)
    {
        buffer.setSize ((int) numChannels, (int) (2 * maximumInputSamples), false, false, true);
        reset();
    }

    void reset()
    {
        buffer.clear();
        std::fill (up.states.begin(), up.states.end(), 0.0f);
        std::fill (down.states.begin(), down.states.end(), 0.0f);
        std::fill (delays.begin(), delays.end(), 0.0f);
    }

    // Runs kernel over the first channels, two at a time side by side, with each pair's
    // source and target samples and its states in the filter; then snaps those states.
    template <typename Source, typename Target, typename Kernel>
    static void inChannelPairs (Filter& filter, size_t channels, Source&& sourceOf, Target&& targetOf, Kernel&& kernel)
    {
        withSections (filter.numDirect, filter.numDelayed, [&] (auto sections)
        {
            inPairs (channels, [&] (auto lanes, size_t c)
            {
                constexpr size_t C = decltype (lanes)::value;
                const float* source[C];
                float* target[C];
                float* states[C];
                for (size_t k = 0; k < C; ++k)
                {
                    source[k] = sourceOf (c + k);
                    target[k] = targetOf (c + k);
                    states[k] = filter.channelStates (c + k);
                }
                kernel (sections, lanes, c, source, target, states);
            });
        });
        snapToZero (filter.states, 1.0e-8f);
    }

    // From n input samples of the first channels to 2n in the buffer.
    void processUp (const juce::dsp::AudioBlock<const float>& in, size_t channels, size_t n)
    {
        inChannelPairs (up, channels,
                        [&] (size_t c) { return in.getChannelPointer (c); },
                        [&] (size_t c) { return buffer.getWritePointer ((int) c); },
                        [&] (auto sections, auto lanes, size_t, const auto& source, const auto& target, const auto& states)
                        {
                            upsample<decltype (lanes)::value> (sections, up.coefficients.data(), states, source, target, n);
                        });
    }

    // From 2n samples in the buffer to n in the first channels of out.
    void processDown (juce::dsp::AudioBlock<float>& out, size_t channels, size_t n)
    {
        inChannelPairs (down, channels,
                        [&] (size_t c) { return buffer.getReadPointer ((int) c); },
                        [&] (size_t c) { return out.getChannelPointer (c); },
                        [&] (auto sections, auto lanes, size_t c, const auto& source, const auto& target, const auto& states)
                        {
                            downsample<decltype (lanes)::value> (sections, down.coefficients.data(), states, delays.data() + c, source, target, n);
                        });
    }

    bool isAtRest() const { return allZeroBits (up.states) && allZeroBits (down.states) && allZeroBits (delays); }

    juce::dsp::AudioBlock<float> processed (size_t n) { return juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, n); }

    size_t numChannels;
    Filter up, down;
    std::vector<float> delays; // per channel: the delayed path's output of the pair before
    juce::AudioBuffer<float> buffer;
};

Oversampler::Oversampler (size_t channels, size_t order) : numChannels (channels)
{
    // JUCE's stage designs at maximum quality, from the table.
    double totalLatency = 0.0;
    for (size_t n = 0; n < juce::jmin (order, halfBandDesigns.size()); ++n)
    {
        stages.push_back (std::make_unique<Stage> (numChannels, halfBandDesigns[n]));
        // Each stage's delay counts in samples of its own output rate.
        totalLatency += (stages.back()->up.latency() + stages.back()->down.latency()) / (double) (2u << n);
    }
    latency = (float) totalLatency;
}

Oversampler::~Oversampler() = default;

void Oversampler::initProcessing (size_t maximumBlockSize)
{
    auto n = maximumBlockSize;
    for (auto& stage : stages)
    {
        stage->initProcessing (n);
        n *= 2;
    }
    if (stages.empty())
        passThrough.setSize ((int) numChannels, (int) maximumBlockSize, false, false, true);

    isReady = true;
    reset();
}

void Oversampler::reset() noexcept
{
    for (auto& stage : stages)
        stage->reset();
    passThrough.clear();
}

bool Oversampler::isAtRest() const noexcept
{
    return std::all_of (stages.begin(), stages.end(), [] (const auto& stage) { return stage->isAtRest(); });
}

juce::dsp::AudioBlock<float> Oversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    if (! isReady)
        return {};

    const auto channels = juce::jmin (block.getNumChannels(), numChannels);
    auto n = block.getNumSamples();

    if (stages.empty())
    {
        for (size_t c = 0; c < channels; ++c)
            passThrough.copyFrom ((int) c, 0, block.getChannelPointer (c), (int) n);
        return juce::dsp::AudioBlock<float> (passThrough).getSubBlock (0, n);
    }

    // As in JUCE, the first stage takes the block's channels and every later one all of
    // them, so an idle channel's filters run on in the same way.
    stages.front()->processUp (block, channels, n);
    for (size_t k = 1; k < stages.size(); ++k)
    {
        n *= 2;
        const auto previous = stages[k - 1]->processed (n);
        stages[k]->processUp (previous, numChannels, n);
    }

    return stages.back()->processed (2 * n);
}

void Oversampler::processSamplesDown (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! isReady)
        return;

    const auto channels = juce::jmin (block.getNumChannels(), numChannels);

    if (stages.empty())
    {
        for (size_t c = 0; c < channels; ++c)
            juce::FloatVectorOperations::copy (block.getChannelPointer (c), passThrough.getReadPointer ((int) c), (int) block.getNumSamples());
        return;
    }

    auto n = block.getNumSamples() << (stages.size() - 1);
    for (size_t k = stages.size() - 1; k > 0; --k)
    {
        auto previous = stages[k - 1]->processed (n);
        stages[k]->processDown (previous, numChannels, n);
        n /= 2;
    }
    stages.front()->processDown (block, channels, n);
}
} // namespace hoa::dsp
