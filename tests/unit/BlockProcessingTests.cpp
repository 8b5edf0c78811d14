// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginProcessor.h"
#include "Signals.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <limits>

using namespace torka::test;

namespace
{
// Drives PluginProcessor with whole signals cut into host-sized blocks and checks what comes out:
// latency, bypass, meters, bad input, channel layouts and sample rates. Processing happens in
// place, so a test keeps a copy of the input, runs a twin processor, or computes the expected
// value before comparing. The usual order is bus layout, then parameters, then prepareToPlay, then
// audio. The fixture's processor suits tests with one setup; those that loop over settings build
// local processors, so that filter, fade and meter state cannot carry over from one case to the
// next.
class BlockProcessing : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so this processor starts out unprepared,
    // which the first test depends on.
    PluginProcessor processor;
    juce::MidiBuffer midi;

    void set (const char* id, float real) { setRealValue (processor.treeState, id, real); }

    void run (juce::AudioBuffer<float>& buffer, int blockSize)
    {
        run (processor, buffer, blockSize);
    }

    void run (PluginProcessor& p, juce::AudioBuffer<float>& buffer, int blockSize)
    {
        processInBlocks (p, buffer, blockSize);
    }

    // Read after run(), the meters show the state left by the last block, not a maximum over the
    // whole buffer.
    float inputMeter() const { return processor.inputMeterLevel.load(); }
    float outputMeter() const { return processor.outputMeterLevel.load(); }
};

enum class Bypass { parameter, host };

// Runs the buffer as processInBlocks does, through processBlockBypassed when the host
// bypasses the plug-in.
void runBypassed (PluginProcessor& p, juce::AudioBuffer<float>& audio, int block, Bypass kind)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> part (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                       juce::jmin (block, audio.getNumSamples() - start));
        // Only the host kind takes the separate entry point. For the parameter kind this is
        // ordinary processing, and the caller must have set bypassID for any bypass to happen.
        if (kind == Bypass::host)
            p.processBlockBypassed (part, midi);
        else
            p.processBlock (part, midi);
    }
}

juce::AudioBuffer<float> dc (float value, int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, numSamples);
    return b;
}
} // namespace

TEST_F (BlockProcessing, BeforePreparationBlocksPassUntouched)
{
    // The input is far from silent, so both a changed sample and a meter that moved would show.
    auto buffer = noise (512, 2, 0.9f, 1);
    const auto copy = buffer;
    run (buffer, 512);
    EXPECT_EQ (maxAbsDifference (buffer, copy), 0.0f);
    EXPECT_EQ (inputMeter(), 0.0f);
    EXPECT_EQ (outputMeter(), 0.0f);

    // The same buffer is used again, which works because the first run has just been shown to
    // leave it equal to the copy.
    processor.prepareToPlay (0.0, 512);
    run (buffer, 512);
    EXPECT_EQ (maxAbsDifference (buffer, copy), 0.0f) << "a rate of 0 leaves the processor unprepared";
}

TEST_F (BlockProcessing, LatencyIsTheSameWhateverTheBlockSizeOrRate)
{
    processor.prepareToPlay (48000.0, 512);
    const auto reference = processor.getLatencySamples();
    EXPECT_EQ (reference, 4) << "two half-band IIR stages: 4.43 samples, truncated";

    // Twelve combinations prepare the same processor again and again, so this also covers a change
    // of rate or block size on a live instance.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto block : { 1, 32, 441, 4096 })
        {
            processor.prepareToPlay (rate, block);
            EXPECT_EQ (processor.getLatencySamples(), reference) << rate << " Hz, " << block;
            EXPECT_EQ (processor.getReportedLatency(), reference);
        }
}

TEST_F (BlockProcessing, TheProcessedSignalTrailsTheReportedLatencyByAboutASampleAndAHalf)
{
    // The oversampler's 4.43 samples are reported truncated, and the always-on 20 kHz Heat
    // lowpass adds about one more at low frequencies: what people mixing TORKA in parallel
    // with a dry track need to know (the README gives these figures).
    processor.prepareToPlay (48000.0, 256);
    std::cout << "  group delay at 48 kHz, reported latency " << processor.getLatencySamples() << ":";
    for (const auto frequency : { 100.0, 1000.0, 5000.0 })
    {
        auto audio = sine (48000.0, frequency, 0.01f, 48000, 1);
        PluginProcessor p;
        // The layout has to be in place before prepareToPlay, and it must match the one-channel
        // buffer made above.
        ASSERT_TRUE (p.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
        p.prepareToPlay (48000.0, 256);
        run (p, audio, 256);

        // The output's phase against the input's, over the second half.
        double re = 0.0, im = 0.0;
        // Radians per sample: 1000 Hz at 48 kHz gives about 0.131.
        const auto w = juce::MathConstants<double>::twoPi * frequency / 48000.0;
        for (int i = 24000; i < 48000; ++i)
        {
            // Correlates the output with a sine and a cosine at the input's frequency. For an
            // output sin(w(i - d)), re is proportional to cos(wd) and im to -sin(wd), so
            // -atan2(im, re) / w gives d. The 24000 samples hold 50, 500 or 2500 whole cycles for
            // the three frequencies, so the cross terms cancel.
            re += audio.getSample (0, i) * std::sin (w * i);
            im += audio.getSample (0, i) * std::cos (w * i);
        }
        auto delay = -std::atan2 (im, re) / w;
        // Matters at 5000 Hz, where a period is 9.6 samples: a delay of 5.5 exceeds half a period
        // and comes out of atan2 as -4.1, and adding 9.6 restores it.
        if (delay < 0.0)
            delay += 48000.0 / frequency; // a phase is known only to a period
        std::cout << " " << frequency << " Hz " << juce::String (delay, 2) << " samples;";
        // With a reported latency of 4, the measured delay must lie between 5 and 6 samples.
        EXPECT_NEAR (delay - p.getLatencySamples(), 1.5, 0.5) << frequency << " Hz";
    }
    std::cout << "\n";
}

TEST_F (BlockProcessing, SettledBypassGivesTheInputDelayedByTheLatencyAtUnity)
{
    // The Bypass parameter, or the host's own bypass (processBlockBypassed), which leaves
    // the parameter alone.
    for (const auto kind : { Bypass::parameter, Bypass::host })
    {
        SCOPED_TRACE (kind == Bypass::parameter ? "Bypass parameter" : "host bypass");
        PluginProcessor p;
        // Extreme settings, so that any trace of the processed signal, or a gain applied to the
        // dry path, breaks the exact comparison below.
        setRealValue (p.treeState, "inputID", 20.0f);
        setRealValue (p.treeState, "outputID", -30.0f);
        setRealValue (p.treeState, "clipDrive1ID", 30.0f);
        // Set before prepareToPlay and only for the parameter kind; for the host kind the
        // parameter stays at 0, which the last check of the loop confirms.
        if (kind == Bypass::parameter)
            setRealValue (p.treeState, "bypassID", 1.0f);
        p.prepareToPlay (48000.0, 256);
        const auto latency = p.getLatencySamples();

        const auto input = noise (48000, 2, 0.9f, 4);
        auto output = input;
        runBypassed (p, output, 256, kind);

        const auto settled = 2048; // well after the 960-sample fade
        // Starting at 2048 also keeps i - latency inside the input. Equality is exact because
        // settled bypass must be a pure delay, with no gain rounding.
        for (int c = 0; c < 2; ++c)
            for (int i = settled; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - latency)) << "channel " << c << " sample " << i;

        // Equal meters show that neither gain counts while bypassed, although input and output are
        // set 50 dB apart. A peak of 0.9 reads (20 log10 0.9 + 60) / 60, about 0.985, hence the
        // bound.
        EXPECT_EQ (p.inputMeterLevel.load(), p.outputMeterLevel.load());
        EXPECT_GT (p.inputMeterLevel.load(), 0.9f);
        EXPECT_EQ (realValue (p.treeState, "bypassID"), kind == Bypass::parameter ? 1.0f : 0.0f);
    }
}

TEST_F (BlockProcessing, BypassCrossfadesLinearlyOverTwentyMilliseconds)
{
    // A DC input makes the processed level a constant P even after the chain pauses, so
    // each output sample shows the fade weight w: out = w P + (1 - w) dry. Both bypasses
    // fade the same way, in both directions.
    for (const auto kind : { Bypass::parameter, Bypass::host })
        for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        {
            SCOPED_TRACE (juce::String (kind == Bypass::parameter ? "Bypass parameter, " : "host bypass, ") + juce::String (rate));
            PluginProcessor p;
            setRealValue (p.treeState, "outputID", -30.0f);
            const int block = 128;
            p.prepareToPlay (rate, block);
            // The fade length in whole samples: 882 at 44.1 kHz, 960 at 48 kHz, 1920 at 96 kHz.
            const auto fade = (int) std::floor (0.02 * rate);

            // Half a second of DC lets the chain settle, so that the last sample can serve as P.
            auto settle = dc (0.5f, (int) rate / 2);
            run (p, settle, block);
            const auto processed = settle.getSample (0, settle.getNumSamples() - 1);
            // P must be far from the dry 0.5, since the weight is found by dividing by their
            // difference. At -30 dB, 0.5 becomes roughly 0.016.
            ASSERT_LT (processed, 0.05f);

            // The order matters: the same processor goes on from one pass to the next, so fading
            // in starts from the settled bypass that fading out left behind.
            for (const bool on : { true, false })
            {
                p.treeState.getParameter ("bypassID")->setValueNotifyingHost (on && kind == Bypass::parameter ? 1.0f : 0.0f);
                auto buffer = dc (0.5f, fade + 4 * block);
                // Coming back from host bypass means calling processBlock again, so the return
                // pass uses the parameter kind with the parameter at 0.
                runBypassed (p, buffer, block, on ? kind : Bypass::parameter);

                for (int i = 0; i < fade; ++i)
                {
                    // The formula out = w P + (1 - w) dry solved for w: 1 is fully processed, 0
                    // fully dry.
                    const auto w = (buffer.getSample (0, i) - 0.5f) / (processed - 0.5f);
                    // The ramp moves on the first sample and arrives on the last. With 960
                    // samples, fading out gives 959/960 at i = 0, 0.5 at i = 479 and 0 at i = 959.
                    const auto expected = on ? 1.0f - (float) (i + 1) / (float) fade : (float) (i + 1) / (float) fade;
                    ASSERT_NEAR (w, expected, 2.0e-4f) << (on ? "fading out" : "fading in") << " at sample " << i;
                }
                // Looks at channel 1, whereas the ramp was read from channel 0, so both channels
                // are covered. The dry side must match exactly; the processed side is computed, so
                // it gets a small tolerance.
                for (int i = fade; i < buffer.getNumSamples(); ++i)
                {
                    if (on)
                        ASSERT_EQ (buffer.getSample (1, i), 0.5f) << "exactly the dry signal after " << fade << " samples";
                    else
                        ASSERT_NEAR (buffer.getSample (1, i), processed, 1.0e-6f) << "fully processed after " << fade << " samples";
                }
            }
        }
}

TEST_F (BlockProcessing, MetersReadPeakLevelsOnASixtyDecibelScale)
{
    processor.prepareToPlay (48000.0, 480);

    {
        // The scale maps -60 dBFS to 0 and 0 dBFS to 1, as (dB + 60) / 60, so -30 dB reads 30 /
        // 60.
        SCOPED_TRACE ("full-scale sine at -30 dB input gain reads 0.5");
        set ("inputID", -30.0f);
        auto buffer = sine (48000.0, 1000.0, 1.0f, 4800);
        run (buffer, 480);
        EXPECT_NEAR (inputMeter(), 0.5f, 0.001f);
        // The blocks that follow share this processor, so the gain has to go back to 0 dB before
        // the next reading.
        set ("inputID", 0.0f);
    }
    {
        SCOPED_TRACE ("after a full-scale peak the meter falls 20 dB per second");
        juce::AudioBuffer<float> peak (2, 480);
        peak.clear();
        peak.setSample (0, 10, 1.0f);
        run (peak, 480);
        // One sample early in the block sets the reading. Decay over the rest of that block would
        // cost about 0.003, well outside this tolerance, so a block holding a new peak must report
        // it undiminished.
        EXPECT_NEAR (inputMeter(), 1.0f, 1.0e-6f);

        juce::AudioBuffer<float> silence (2, 48000);
        silence.clear();
        run (silence, 480);
        // One second of silence takes 0 dBFS down to -20, which reads 40 / 60. Two more seconds
        // reach -60 dBFS, the bottom of the scale.
        EXPECT_NEAR (inputMeter(), 2.0f / 3.0f, 0.002f);
        juce::AudioBuffer<float> more (2, 96000);
        more.clear();
        run (more, 480);
        EXPECT_NEAR (inputMeter(), 0.0f, 1.0e-5f) << "-60 dBFS after three seconds";
        // A fourth second would take the level below the scale; the reading must stop at exactly 0
        // and not go negative.
        run (silence, 480);
        EXPECT_EQ (inputMeter(), 0.0f);
    }
    {
        SCOPED_TRACE ("a +6 dBFS peak reads 1.1, on both meters when bypassed");
        set ("bypassID", 1.0f);
        auto buffer = sine (48000.0, 1000.0, 2.0f, 48000);
        run (buffer, 480);
        // A peak of 2.0 is 6.02 dBFS and reads 66.02 / 60, about 1.1, so the meter is not capped
        // at 1. The second of audio outlasts the bypass fade.
        EXPECT_NEAR (inputMeter(), 1.1f, 0.001f);
        EXPECT_EQ (outputMeter(), inputMeter());
        set ("bypassID", 0.0f);
    }
    {
        SCOPED_TRACE ("the output meter measures after the output gain");
        PluginProcessor p;
        setRealValue (p.treeState, "outputID", 6.0f);
        p.prepareToPlay (48000.0, 480);
        auto buffer = sine (48000.0, 100.0, 0.5f, 48000);
        run (p, buffer, 480);
        // The chain may alter the level, so the expected reading comes from the peak actually
        // found in the second half of the output, after settling.
        const auto peak = buffer.getMagnitude (24000, 24000);
        EXPECT_NEAR (p.outputMeterLevel.load(), (20.0f * std::log10 (peak) + 60.0f) / 60.0f, 0.002f);
        EXPECT_NEAR (p.inputMeterLevel.load(), (20.0f * std::log10 (0.5f) + 60.0f) / 60.0f, 0.002f);
    }
}

TEST_F (BlockProcessing, NonFiniteInputCountsAsSilenceAndNeverPoisonsTheChain)
{
    // Absurdly large finite samples too: squared in the detectors (above 1.8e19) or
    // raised by the input gain (3e37 at +20 dB) they would overflow.
    for (const bool bypassed : { false, true })
        for (const auto inputGain : { 0.0f, 20.0f })
        {
            SCOPED_TRACE (juce::String (bypassed ? "bypassed" : "active") + ", input " + juce::String (inputGain) + " dB");
            // Both get identical settings. One hears the bad samples, the other zeros in their
            // place, and the two must agree throughout.
            PluginProcessor withBad, withZeros;
            for (auto* p : { &withBad, &withZeros })
            {
                for (const auto& [id, v] : { std::pair { "mainID", 60.0f }, { "clipDrive1ID", 20.0f }, { "punchID", 1.0f }, { "air1ID", 4.0f }, { "bodyID", 40.0f } })
                    setRealValue (p->treeState, id, v);
                setRealValue (p->treeState, "inputID", inputGain);
                p->treeState.getParameter ("bypassID")->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
                p->prepareToPlay (48000.0, 256);
            }

            auto bad = noise (24000, 2, 0.5f, 8);
            auto zeros = bad;
            const float poison[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                     2.0e19f, -3.0e37f, std::numeric_limits<float>::max() };
            for (int i = 3000; i < 3400; ++i)
            {
                // i % 2 picks the channel and i % 6 the value, so NaN lands on channel 0 and
                // +infinity on channel 1. The other channel keeps its noise at that sample. The
                // 400 samples touch three blocks, those starting at 2816, 3072 and 3328.
                bad.setSample (i % 2, i, poison[i % 6]);
                zeros.setSample (i % 2, i, 0.0f);
            }

            // The loop is written out here so that the meters can be compared after each block; a
            // wrong reading around sample 3000 could have decayed by the end of the run.
            for (int start = 0; start < bad.getNumSamples(); start += 256)
            {
                const auto n = juce::jmin (256, bad.getNumSamples() - start);
                juce::AudioBuffer<float> a (bad.getArrayOfWritePointers(), 2, start, n), b (zeros.getArrayOfWritePointers(), 2, start, n);
                withBad.processBlock (a, midi);
                withZeros.processBlock (b, midi);
                ASSERT_EQ (withBad.inputMeterLevel.load(), withZeros.inputMeterLevel.load()) << "block at " << start;
                ASSERT_EQ (withBad.outputMeterLevel.load(), withZeros.outputMeterLevel.load()) << "block at " << start;
            }

            // Needed beside the difference check: a NaN fails the comparison inside jmax, so
            // maxAbsDifference would pass over it.
            EXPECT_TRUE (allFinite (bad));
            EXPECT_EQ (maxAbsDifference (bad, zeros), 0.0f);
        }
}

TEST_F (BlockProcessing, BlocksLongerThanPreparedAreProcessedWhole)
{
    PluginProcessor longBlocks, shortBlocks;
    for (auto* p : { &longBlocks, &shortBlocks })
    {
        p->treeState.getParameter ("mainID")->setValueNotifyingHost (0.7f);
        p->treeState.getParameter ("clipDrive1ID")->setValueNotifyingHost (0.5f);
        p->prepareToPlay (48000.0, 256);
    }

    auto a = noise (48000, 2, 0.5f, 12), b = a;
    // Each 4096-sample block is 16 times the prepared size. An exact match with 256-sample blocks
    // means no sample is dropped and the result does not depend on how the audio is divided.
    run (longBlocks, a, 4096);
    run (shortBlocks, b, 256);
    EXPECT_EQ (maxAbsDifference (a, b), 0.0f);
}

TEST_F (BlockProcessing, HandlesMonoAndExtraInputOnlyChannels)
{
    {
        SCOPED_TRACE ("mono");
        PluginProcessor mono;
        ASSERT_TRUE (mono.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
        mono.treeState.getParameter ("clipDrive1ID")->setValueNotifyingHost (1.0f);
        mono.prepareToPlay (44100.0, 64);
        auto buffer = sine (44100.0, 200.0, 0.01f, 44100, 1);
        run (mono, buffer, 64);
        // The divisor is the RMS of the input sine, so this is a gain, expected to be 0.96 *
        // 1.5708, about 1.508. At a peak of 0.01 the drive stage stays close to linear, and the
        // first half second is left out as settling time.
        EXPECT_NEAR (rms (buffer, 0, 22050, 44100) / (0.01 / std::sqrt (2.0)), 0.96 * 1.5708, 0.01);
    }
    {
        SCOPED_TRACE ("a buffer with more channels than the prepared outputs");
        processor.prepareToPlay (48000.0, 128);
        auto buffer = noise (1280, 6, 0.5f, 2);
        const auto copy = buffer;
        run (buffer, 128);
        // Channels 2 to 5 have no output to feed and must keep their peak level, while the first
        // two are processed as usual.
        for (int c = 2; c < 6; ++c)
            EXPECT_EQ (buffer.getMagnitude (c, 0, 1280), copy.getMagnitude (c, 0, 1280));
        EXPECT_TRUE (allFinite (buffer));
    }
}

TEST_F (BlockProcessing, OutputChannelsWithoutInputGetTheLastInputOrSilence)
{
    // Hosts hand such channels over holding anything: the previous block's output, or
    // garbage. A mono source plays on both sides; no input at all gives silence.
    using Set = juce::AudioChannelSet;
    struct Case { const char* name; Set in; };
    for (const auto& [name, in] : { Case { "mono in, stereo out", Set::mono() }, Case { "no input, stereo out", Set::disabled() } })
    {
        SCOPED_TRACE (name);
        PluginProcessor p;
        ASSERT_TRUE (p.setBusesLayout ({ { in }, { Set::stereo() } }));
        setRealValue (p.treeState, "clipDrive1ID", 20.0f);
        setRealValue (p.treeState, "mainID", 60.0f);
        p.prepareToPlay (48000.0, 256);

        // The twin gets the mono source on both channels of a stereo input.
        PluginProcessor twin;
        setRealValue (twin.treeState, "clipDrive1ID", 20.0f);
        setRealValue (twin.treeState, "mainID", 60.0f);
        twin.prepareToPlay (48000.0, 256);

        const auto source = sine (48000.0, 220.0, 0.4f, 256 * 40, 1);
        // Noise at a level of 1000 stands in for stale host memory: if any of it leaked into the
        // result, the comparison would fail by a wide margin.
        auto garbage = noise (256 * 40, 2, 1000.0f, 3);
        juce::AudioBuffer<float> expected (2, source.getNumSamples());
        for (int c = 0; c < 2; ++c)
            expected.copyFrom (c, 0, source, 0, 0, source.getNumSamples());
        // Without input, both garbage channels stay noisy and the twin is fed silence. With mono
        // input, only channel 0 receives the source, so channel 1 must be overwritten by the
        // processor.
        if (in == Set::disabled())
            expected.clear();
        else
            garbage.copyFrom (0, 0, source, 0, 0, source.getNumSamples());

        for (int start = 0; start < garbage.getNumSamples(); start += 256)
        {
            juce::AudioBuffer<float> a (garbage.getArrayOfWritePointers(), 2, start, 256), b (expected.getArrayOfWritePointers(), 2, start, 256);
            p.processBlock (a, midi);
            twin.processBlock (b, midi);
        }

        EXPECT_EQ (maxAbsDifference (garbage, expected), 0.0f);
        if (in == Set::disabled())
        {
            // Agreement with the twin only shows that the two match; this shows that the shared
            // result really is silence on both channels.
            EXPECT_EQ (garbage.getMagnitude (0, garbage.getNumSamples()), 0.0f);
        }
    }
}

TEST_F (BlockProcessing, RunsAtEveryRateFrom8To384kHz)
{
    // At host rates below 10 kHz the Heat corner (16 to 20 kHz) would lie at or above the
    // oversampled Nyquist frequency; it is held just below it instead.
    for (const auto rate : { 8000.0, 11025.0, 22050.0, 44100.0, 192000.0, 384000.0 })
        for (const auto heat : { 0.0f, 15.0f, 30.0f })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, Heat " + juce::String (heat));
            PluginProcessor p;
            // Written as a normalised value, so 15 becomes 0.5.
            p.treeState.getParameter ("clipDrive1ID")->setValueNotifyingHost (heat / 30.0f);
            p.prepareToPlay (rate, 256);
            EXPECT_EQ (p.getLatencySamples(), 4);

            const auto input = sine (rate, 200.0, 0.00316f, (int) rate / 2);
            auto output = input;
            run (p, output, 256);
            ASSERT_TRUE (allFinite (output));

            // A quiet low tone: the Heat stage's small-signal gain, whatever the rate.
            const auto n = output.getNumSamples();
            // The gain runs linearly from 0.96 at Heat 0, through about 1.234 at 15, to about
            // 1.508 at 30.
            const auto expected = 0.96 * (1.0 - heat / 30.0 + heat / 30.0 * 1.5707963);
            // The second half lasts a quarter of a second, about 50 cycles of 200 Hz at each rate,
            // so the RMS ratio is steady. The tolerance is 2 % of the expected gain.
            EXPECT_NEAR (rms (output, 0, n / 2, n) / rms (input, 0, n / 2, n), expected, expected * 0.02);
        }
}
