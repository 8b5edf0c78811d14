// SPDX-License-Identifier: GPL-3.0-or-later
// The command's parts on their own: the loudness meter against signals of known loudness,
// and the reading of numbers typed on the command line.

#include "Arguments.h"
#include "CliFixture.h"
#include "Loudness.h"

using namespace torka::test;

namespace
{
struct Segment
{
    double dbfs, seconds;
};

// A 1 kHz sine in both channels, its level changing from segment to segment (on a zero
// crossing of the phase, which runs on), as EBU Tech 3341 builds its test signals.
juce::AudioBuffer<float> sineSegments (double rate, std::initializer_list<Segment> segments)
{
    juce::int64 total = 0;
    for (const auto& s : segments)
        total += (juce::int64) std::llround (s.seconds * rate);
    juce::AudioBuffer<float> b (2, (int) total);
    juce::int64 i = 0;
    for (const auto& s : segments)
    {
        const auto amplitude = std::pow (10.0, s.dbfs / 20.0);
        for (const auto end = i + (juce::int64) std::llround (s.seconds * rate); i < end; ++i)
        {
            const auto x = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) i / rate));
            b.setSample (0, (int) i, x);
            b.setSample (1, (int) i, x);
        }
    }
    return b;
}
} // namespace

// EBU Tech 3341, table 1, the cases made of stereo sines: each must read within 0.1 LU.
// (Case 6 needs five channels; cases 7 and 8 are recorded programme.)
TEST (Loudness, ReadsTheStereoSineCasesOfEbuTech3341)
{
    struct Case { const char* name; std::initializer_list<Segment> segments; double expected; };
    const Case cases[] = {
        { "1: -23 dBFS for 20 s", { { -23.0, 20.0 } }, -23.0 },
        { "2: -33 dBFS for 20 s", { { -33.0, 20.0 } }, -33.0 },
        { "3: the relative gate", { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }, -23.0 },
        { "4: the absolute gate", { { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } }, -23.0 },
        { "5: levels within the gate", { { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }, -23.0 },
    };

    for (const auto rate : { 48000.0, 44100.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate, 0) + " Hz");
            const auto signal = sineSegments (rate, c.segments);
            torka::cli::LoudnessMeter meter (rate, 2);
            // In uneven pieces, as a render's blocks would come.
            for (int start = 0; start < signal.getNumSamples(); start += 4093)
                meter.add (signal, start, juce::jmin (4093, signal.getNumSamples() - start));
            EXPECT_NEAR (meter.integratedLufs(), c.expected, 0.1);
        }
}

TEST (Loudness, SilenceAndTooLittleAudioReadMinusInfinity)
{
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    torka::cli::LoudnessMeter quiet (48000.0, 2);
    quiet.add (silence, 0, silence.getNumSamples());
    EXPECT_EQ (quiet.integratedLufs(), -std::numeric_limits<double>::infinity());

    const auto blip = sineSegments (48000.0, { { -10.0, 0.3 } }); // shorter than one 400 ms block
    torka::cli::LoudnessMeter brief (48000.0, 2);
    brief.add (blip, 0, blip.getNumSamples());
    EXPECT_EQ (brief.integratedLufs(), -std::numeric_limits<double>::infinity());
}

// The figure every user sees: torka's summary line on Tech 3341's first case.
TEST_F (Cli, PrintsTheLoudnessOfEbuTech3341sFirstCase)
{
    ASSERT_NO_FATAL_FAILURE (writeAudio ("tech3341-1.wav", sineSegments (48000.0, { { -23.0, 20.0 } }), 24));
    const auto run = torka ({ "render", "tech3341-1.wav", "out.wav", "--bypass" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.contains ("| in: peak -23.0 dBFS, -23.0 LUFS | out: peak -23.0 dBFS, -23.0 LUFS |")) << run.out;
}

TEST (Arguments, NumbersAreTheWholeTextOrNothing)
{
    using namespace torka::arguments;
    struct Case { const char* text; std::optional<double> expected; };
    const Case cases[] = {
        { "12.5", 12.5 }, { "-3", -3.0 }, { "+3", 3.0 }, { " 7 ", 7.0 }, { "1.5e2", 150.0 }, { ".5", 0.5 },
        { "", std::nullopt }, { "12abc", std::nullopt }, { "abc", std::nullopt }, { "nan", std::nullopt },
        { "inf", std::nullopt }, { "1e999", std::nullopt }, { "0x10", std::nullopt }, { "+-3", std::nullopt },
        { "3,5", std::nullopt }, { "1 2", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (number (c.text), c.expected) << '"' << c.text << '"';

    EXPECT_EQ (positive ("48000"), 48000.0);
    EXPECT_EQ (positive ("0"), std::nullopt);
    EXPECT_EQ (positive ("-1"), std::nullopt);

    EXPECT_EQ (wholeNumber ("512", 1, 65536), 512);
    EXPECT_EQ (wholeNumber ("0", 1, 65536), std::nullopt);
    EXPECT_EQ (wholeNumber ("65537", 1, 65536), std::nullopt);
    EXPECT_EQ (wholeNumber ("-4", -10, 10), std::nullopt) << "digits only";
    EXPECT_EQ (wholeNumber ("12.0", 1, 100), std::nullopt);
    EXPECT_EQ (wholeNumber ("99999999999999999999", 1, 100), std::nullopt);
}
