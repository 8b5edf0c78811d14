// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReferenceChain.h"
#include "Signals.h"
#include "dsp/Oversampler.h"
#include "dsp/Processor.h"

#include <gtest/gtest.h>

using namespace torka::test;

namespace
{
struct Controls { float weight = 0, ignite = 0, punch = 0, air = 0, heat = 0; };

struct Chain
{
    ParameterSet params;
    hoa::dsp::Processor processor;

    Chain (double rate, int block, int channels, int order, Controls c = {})
    {
        set (c);
        processor.prepare (rate, (unsigned int) block, (unsigned int) channels, order);
        processor.setParameters (params.snapshot);
    }

    void set (Controls c) { params.set (c.weight, c.ignite, c.punch, c.air, c.heat); }

    // Runs the buffer through in blocks, setting the controls before each block.
    void run (juce::AudioBuffer<float>& b, int block)
    {
        inBlocks (b, block, [&] (auto& blk, int)
        {
            processor.setParameters (params.snapshot);
            processor.process (blk);
        });
    }
};

// Settled output level over input level for a steady sine, through the order-2 chain at 48 kHz.
double chainGain (Controls c, double frequency, float amplitude = 0.00316f, double rate = 48000.0, int order = 2)
{
    Chain chain (rate, 512, 2, order, c);
    const auto input = sine (rate, frequency, amplitude, (int) rate);
    auto output = input;
    chain.run (output, 512);
    const auto n = output.getNumSamples();
    return rms (output, 0, n / 2, n) / rms (input, 0, n / 2, n);
}
} // namespace

TEST (Chain, ControlsMapToTheirStageGains)
{
    // Quiet sines (-50 dBFS) keep every stage in its small-signal range.
    struct Case { const char* name; Controls controls; double frequency; double gain; double tolerance; };
    const Case cases[] = {
        { "all controls at 0: the 0.96 Heat scale", {}, 200.0, 0.96, 0.002 },
        { "Ignite 25: the first inflator at half amount", { 0, 25, 0, 0, 0 }, 200.0, 0.96 * 1.3375, 0.005 },
        { "Ignite 50: first inflator full, second off", { 0, 50, 0, 0, 0 }, 200.0, 0.96 * 2.35, 0.005 },
        { "Ignite 100: both inflators full", { 0, 100, 0, 0, 0 }, 200.0, 0.96 * 2.35 * 2.35, 0.005 },
        { "Heat 15: half-wet arctangent", { 0, 0, 0, 0, 15 }, 200.0, 0.96 * (0.5 + 0.5 * 1.5707963), 0.003 },
        { "Heat 30: fully wet arctangent, about +3.6 dB", { 0, 0, 0, 0, 30 }, 200.0, 0.96 * 1.5707963, 0.003 },
        { "Weight 100: the low band lifted about 2.18 times", { 100, 0, 0, 0, 0 }, 20.0, 0.96 * 2.18, 0.01 },
        { "Air on: the 0.92 scale of the band split", { 0, 0, 0, 0.01f, 0 }, 200.0, 0.96 * 0.92, 0.003 },
    };

    for (const auto& c : cases)
    {
        const auto gain = chainGain (c.controls, c.frequency);
        EXPECT_NEAR (gain, c.gain, c.gain * c.tolerance) << c.name;
    }

    EXPECT_NEAR (juce::Decibels::gainToDecibels (chainGain ({ 0, 0, 0, 0, 30 }, 200.0)), 3.57, 0.05);
}

TEST (Chain, HeatLowpassFallsFrom20kTo16kHz)
{
    // Order 0 at 192 kHz: no oversampler in the way, so the corner is read directly.
    const auto fs = 192000.0;
    struct Case { float heat; double corner; };
    for (const auto& c : { Case { 0.0f, 20000.0 }, Case { 15.0f, 18000.0 }, Case { 30.0f, 16000.0 } })
    {
        const auto atCorner = chainGain ({ 0, 0, 0, 0, c.heat }, c.corner, 0.00316f, fs, 0);
        const auto low = chainGain ({ 0, 0, 0, 0, c.heat }, 200.0, 0.00316f, fs, 0);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (atCorner / low), -6.02, 0.05) << "Heat " << c.heat;
    }
}

TEST (Chain, CeilingClampsAtPointNineSix)
{
    const auto fs = 96000.0;
    Chain chain (fs, 256, 2, 0);
    auto loud = sine (fs, 100.0, 2.0f, 9600);
    chain.run (loud, 256);
    EXPECT_EQ (loud.getMagnitude (0, loud.getNumSamples()), 0.96f);
}

TEST (Chain, PunchLiftsAttacksUpTo2Point4AndLeavesDecaysAlone)
{
    // At order 0 Punch is the last stage, so its gain is the ratio of the outputs with and without it.
    const auto fs = 96000.0;
    juce::AudioBuffer<float> input (1, (int) fs);
    input.clear();
    const auto attack = (int) (0.2 * fs);
    for (int i = attack; i < input.getNumSamples(); ++i)
    {
        const auto t = (i - attack) / fs;
        input.setSample (0, i, 0.5f * (float) (std::exp (-t / 0.05) * std::sin (juce::MathConstants<double>::twoPi * 3000.0 * t)));
    }

    auto with = input, without = input;
    Chain punchy (fs, 512, 1, 0, { 0, 0, 1, 0, 0 }), plain (fs, 512, 1, 0);
    punchy.run (with, 512);
    plain.run (without, 512);

    float largest = 0.0f;
    int unityInTail = 0, tail = 0;
    for (int i = attack; i < input.getNumSamples(); ++i)
    {
        if (std::abs (without.getSample (0, i)) < 1.0e-6f)
            continue;
        const auto gain = with.getSample (0, i) / without.getSample (0, i);
        largest = std::max (largest, gain);
        EXPECT_LE (gain, 2.4f + 1.0e-5f);
        if (i > attack + (int) (0.3 * fs))
        {
            ++tail;
            unityInTail += gain == 1.0f ? 1 : 0;
        }
    }

    // 1 - sqrt(2 ms / 80 ms) bounds t for a step, so a step reaches about 2.18.
    EXPECT_GT (largest, 2.1f) << "a sharp attack after silence approaches 2.4";
    EXPECT_GT (tail, 0);
    EXPECT_EQ (unityInTail, tail) << "in the decay the gain is exactly 1";
}

TEST (Chain, AirIsASwitchNotABlend)
{
    const auto off = chainGain ({ 0, 0, 0, 0, 0 }, 200.0);
    const auto tiny = chainGain ({ 0, 0, 0, 0.01f, 0 }, 200.0); // the smallest step above 0
    const auto full = chainGain ({ 0, 0, 0, 10.0f, 0 }, 200.0);
    EXPECT_NEAR (tiny / off, 0.92, 0.002);
    EXPECT_NEAR (full / off, 0.92, 0.002) << "the drive only touches the band above 8 kHz";
}

TEST (Chain, EmptyBlocksAndUnpreparedChainsChangeNothing)
{
    {
        hoa::dsp::Processor unprepared;
        auto block = noise (256, 2, 0.5f, 1), copy = block;
        juce::dsp::AudioBlock<float> b (block);
        unprepared.process (b);
        EXPECT_EQ (maxAbsDifference (block, copy), 0.0f);
    }

    const Controls busy { 50, 50, 0.5f, 5, 15 };
    Chain a (48000.0, 256, 2, 2, busy), b (48000.0, 256, 2, 2, busy);
    auto x = noise (9600, 2, 0.3f, 5), y = x;
    juce::AudioBuffer<float> empty (2, 0);
    inBlocks (x, 256, [&] (auto& blk, int)
    {
        juce::dsp::AudioBlock<float> none (empty);
        a.processor.setParameters (a.params.snapshot);
        a.processor.process (none);
        a.processor.process (blk);
    });
    b.run (y, 256);
    EXPECT_EQ (maxAbsDifference (x, y), 0.0f);
}

// Every shortcut the chain takes (settled ramps, skipped dry stages, both channels in
// one vector, the filters apart from the waveshaping, ramps computed for the block,
// its own oversampler) must give the plain model's output: to the bit with the same
// elementary functions, to float rounding with the C library's.
TEST (Chain, MatchesThePlainPerSampleModel)
{
    // Every control on the move: the list is gone through one entry per block.
    const std::vector<Controls> moving = { { 0, 0, 0, 0, 0 }, { 100, 30, 1, 2, 30 }, { 20, 100, 0.2f, 0, 5 }, { 0, 60, 0, 10, 0 }, { 70, 0, 0.8f, 0.5f, 25 } };
    const std::vector<Controls> sweep = { { 40, 40, 0.4f, 4, 10 }, { 45, 42, 0.45f, 4.5f, 12 }, { 50, 45, 0.5f, 5, 15 }, { 55, 55, 0.55f, 5.5f, 18 } };

    // monoEvery: every so many blocks only channel 0 is handed over, so the channels'
    // ramps and filters part ways.
    struct Scenario { const char* name; double rate; int order; int channels; int block; std::vector<Controls> automation; int monoEvery = 0; };
    const std::vector<Scenario> scenarios = {
        { "all off, order 2", 48000.0, 2, 2, 512, { {} } },
        { "busy, order 2", 48000.0, 2, 2, 512, { { 50, 50, 0.5f, 5, 15 } } },
        { "every control moving, order 2", 44100.0, 2, 2, 128, moving },
        { "every control moving, order 2, 96 kHz, odd blocks", 96000.0, 2, 2, 333, moving },
        { "every control moving, mono", 48000.0, 2, 1, 200, moving },
        { "every control moving, one-sample blocks", 48000.0, 2, 2, 1, moving },
        { "every control sweeping a little each block", 48000.0, 2, 2, 256, sweep },
        { "a mono block now and then", 48000.0, 2, 2, 128, moving, 3 },
        { "order 0 equals the stages without oversampling", 48000.0, 0, 2, 256, { { 40, 70, 0.6f, 3, 20 }, { 10, 20, 0, 0, 1 } } },
        { "order 1, mono", 96000.0, 1, 1, 300, { { 30, 40, 0.3f, 1, 10 } } },
        { "order 1, every control moving", 44100.0, 1, 2, 64, moving },
        { "order 3", 48000.0, 3, 2, 64, { { 60, 80, 1, 7, 28 } } },
        { "order 4, odd blocks", 44100.0, 4, 2, 37, { { 5, 95, 0.1f, 9, 3 }, { 0, 0, 0, 0, 0 } } },
    };

    for (const auto* math : { &fastMath, &libraryMath })
        for (const auto& s : scenarios)
        {
            const auto sameMath = math == &fastMath;
            SCOPED_TRACE (juce::String (s.name) + (sameMath ? ", same functions" : ", library functions"));
            Chain fast (s.rate, s.block, s.channels, s.order, s.automation.front());
            // The model takes the values the parameters hold, snapped to their 0.01 grid.
            ReferenceChain plain;
            plain.useMath (*math);
            ParameterSet snapped;
            const auto setPlain = [&] (Controls c)
            {
                snapped.set (c.weight, c.ignite, c.punch, c.air, c.heat);
                plain.setParameters (snapped.weight.get(), snapped.ignite.get(), snapped.punch.get(), snapped.air.get(), snapped.heat.get());
            };
            plain.prepare (s.rate, (unsigned int) s.block, (unsigned int) s.channels, s.order);
            setPlain (s.automation.front());

            auto x = noise ((int) (s.rate * (s.block == 1 ? 0.1 : 0.4)), s.channels, 0.7f, 21);
            for (int i = 0; i < x.getNumSamples() / 3; ++i) // a quiet stretch, then loud
                for (int c = 0; c < s.channels; ++c)
                    x.setSample (c, i, x.getSample (c, i) * 0.01f);
            auto y = x;

            const auto controlsAt = [&] (int start)
            {
                const auto index = (size_t) (start / s.block) % s.automation.size();
                return s.automation[index];
            };
            const auto channelsAt = [&] (juce::dsp::AudioBlock<float>& blk, int start)
            {
                const auto mono = s.monoEvery > 0 && (start / s.block) % s.monoEvery == s.monoEvery - 1;
                return mono ? blk.getSubsetChannelBlock (0, 1) : blk;
            };

            inBlocks (x, s.block, [&] (auto& blk, int start)
            {
                fast.set (controlsAt (start));
                fast.processor.setParameters (fast.params.snapshot);
                auto b = channelsAt (blk, start);
                fast.processor.process (b);
            });
            inBlocks (y, s.block, [&] (auto& blk, int start)
            {
                setPlain (controlsAt (start));
                auto b = channelsAt (blk, start);
                plain.process (b);
            });

            EXPECT_LE (maxAbsDifference (x, y), sameMath ? 0.0f : 1.0e-5f);
        }
}

// The chain's own oversampler against JUCE's, whose filters it reproduces: the same
// raised-rate samples, the same output and the same latency, for every order, one and
// two channels, odd block sizes and a channel left idle now and then (which JUCE's later
// stages go on filtering). Where JUCE's FilterDesign gives other filters than the
// table's (another processor's C library; never on x86-64, HalfBandDesigns.AreJucesDesigns),
// the two can agree only to within those coefficients' last bits; and where JUCE does not
// snap its filters' tiny states to zero (off x86), they part once a state falls below 1e-8.
TEST (Chain, OversamplerIsJucesToTheBit)
{
    const auto tolerance = juceSnapsFilterStates && jucesHalfBandDesignsAreTheTable() ? 0.0f : 1.0e-5f;
    for (size_t order = 0; order <= 4; ++order)
        for (const size_t channels : { 1u, 2u })
            for (const size_t block : { 1u, 37u, 256u })
            {
                SCOPED_TRACE ("order " + juce::String (order) + ", " + juce::String (channels) + " channels, blocks of " + juce::String (block));
                hoa::dsp::Oversampler ours (channels, order);
                juce::dsp::Oversampling<float> theirs (channels, order, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
                ours.initProcessing (block);
                theirs.initProcessing (block);

                EXPECT_NEAR (ours.getLatencyInSamples(), theirs.getLatencyInSamples(), 1.0e-4f);
                EXPECT_EQ ((int) ours.getLatencyInSamples(), (int) theirs.getLatencyInSamples());
                EXPECT_EQ (ours.getOversamplingFactor(), theirs.getOversamplingFactor());

                auto a = noise ((int) block * 12, (int) channels, 0.8f, 3), b = a;
                float worstUp = 0.0f;
                for (size_t start = 0, k = 0; start < (size_t) a.getNumSamples(); start += block, ++k)
                {
                    const auto idle = channels == 2 && k % 4 == 3;
                    juce::dsp::AudioBlock<float> x (a.getArrayOfWritePointers(), idle ? 1 : channels, start, block);
                    juce::dsp::AudioBlock<float> y (b.getArrayOfWritePointers(), idle ? 1 : channels, start, block);
                    auto upOurs = ours.processSamplesUp (x);
                    auto upTheirs = theirs.processSamplesUp (y);
                    ASSERT_EQ (upOurs.getNumSamples(), upTheirs.getNumSamples());
                    for (size_t c = 0; c < x.getNumChannels(); ++c)
                        for (size_t i = 0; i < upOurs.getNumSamples(); ++i)
                        {
                            worstUp = juce::jmax (worstUp, std::abs (upOurs.getSample ((int) c, (int) i) - upTheirs.getSample ((int) c, (int) i)));
                            // Something for the down filters to do besides undoing the up ones.
                            upOurs.setSample ((int) c, (int) i, std::sin (3.0f * upOurs.getSample ((int) c, (int) i)));
                            upTheirs.setSample ((int) c, (int) i, std::sin (3.0f * upTheirs.getSample ((int) c, (int) i)));
                        }
                    ours.processSamplesDown (x);
                    theirs.processSamplesDown (y);
                }
                EXPECT_LE (worstUp, tolerance);
                EXPECT_LE (maxAbsDifference (a, b), tolerance);
            }
}

// The chain's Linkwitz-Riley filter against JUCE's, whose arithmetic it reproduces (and
// the reference model writes out): the same split, and the same lowpass with its states
// snapped after every block, for the corners the chain uses at every oversampled rate.
// JUCE takes its coefficient from the C library's tangent: where that rounds to another
// float than the portable one (never here: PortableMath's tests), the two can agree only
// to within it; and JUCE snaps states to zero on x86 only.
TEST (Chain, LinkwitzRileyIsJucesToTheBit)
{
    const auto pi = juce::MathConstants<double>::pi;
    for (const auto fs : { 44100.0, 48000.0 * 2, 44100.0 * 4, 96000.0 * 4, 48000.0 * 16 })
        for (const auto corner : { 500.0f, 8000.0f, 16000.0f, 17333.33f, 20000.0f })
        {
            SCOPED_TRACE (juce::String (corner) + " Hz at " + juce::String (fs) + " Hz");
            const auto sameCoefficient = (float) std::tan (pi * corner / fs) == (float) hoa::dsp::portable::tan (pi * corner / fs);
            const auto tolerance = sameCoefficient ? 0.0f : 1.0e-5f;

            hoa::dsp::LinkwitzRiley oursSplit, oursLowpass;
            juce::dsp::LinkwitzRileyFilter<float> theirsSplit, theirsLowpass;
            for (auto* f : { &oursSplit, &oursLowpass })
            {
                f->prepare (fs);
                f->setCutoffFrequency (corner);
            }
            for (auto* f : { &theirsSplit, &theirsLowpass })
            {
                f->prepare ({ fs, 256, 1 });
                f->setCutoffFrequency (corner);
            }
            theirsLowpass.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);

            // Noise, then silence long enough for the states to decay into the snap.
            auto x = noise (4096, 1, 0.7f, 5);
            x.setSize (1, 4096 + 48000, true, true);
            auto y = x;
            float worstSplit = 0.0f;
            inBlocks (x, 256, [&] (auto& blk, int start)
            {
                hoa::dsp::LinkwitzRiley::Lanes<1> split ({ &oursSplit });
                hoa::dsp::LinkwitzRiley::Lanes<1> lowpass ({ &oursLowpass });
                auto* ours = blk.getChannelPointer (0);
                for (size_t i = 0; i < blk.getNumSamples(); ++i)
                {
                    float lowOurs, highOurs, lowTheirs, highTheirs;
                    split.split (ours[i], lowOurs, highOurs);
                    theirsSplit.processSample (0, ours[i], lowTheirs, highTheirs);
                    worstSplit = juce::jmax (worstSplit, std::abs (lowOurs - lowTheirs), std::abs (highOurs - highTheirs));
                    ours[i] = lowpass.lowpass (ours[i]);
                }
                split.storeStates();
                lowpass.storeStates();
                oursLowpass.snapToZero();

                juce::dsp::AudioBlock<float> theirsBlock (y.getArrayOfWritePointers(), 1, (size_t) start, blk.getNumSamples());
                theirsLowpass.process (juce::dsp::ProcessContextReplacing<float> (theirsBlock));
            });
            EXPECT_LE (worstSplit, tolerance);
            if (juceSnapsFilterStates)
            {
                EXPECT_LE (maxAbsDifference (x, y), tolerance);
                EXPECT_EQ (x.getSample (0, x.getNumSamples() - 1), 0.0f) << "silence after the decay";
            }
        }
}

TEST (Chain, LongerBlocksThanPreparedRunInPieces)
{
    const Controls busy { 50, 50, 0.5f, 5, 15 };
    Chain whole (48000.0, 256, 2, 2, busy), pieces (48000.0, 256, 2, 2, busy);
    auto x = noise (4096, 2, 0.5f, 9), y = x;

    juce::dsp::AudioBlock<float> all (x);
    whole.processor.setParameters (whole.params.snapshot);
    whole.processor.process (all);

    inBlocks (y, 256, [&] (auto& blk, int)
    {
        pieces.processor.setParameters (pieces.params.snapshot);
        pieces.processor.process (blk);
    });

    EXPECT_EQ (maxAbsDifference (x, y), 0.0f);
}
