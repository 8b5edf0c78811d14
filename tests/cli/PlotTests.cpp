// SPDX-License-Identifier: GPL-3.0-or-later
// torka plot: the numbers it measures, and a picture made without a display.

#include "CliFixture.h"
#include "PresetLibrary.h"
#include "PresetManager.h"

using namespace torka::test;

namespace
{
struct Series
{
    std::vector<double> x, y;
};

// The rows of a plot's CSV, by series name.
struct PlotCsv
{
    std::map<juce::String, Series> series;
    juce::String firstThdLine;

    explicit PlotCsv (const juce::String& text)
    {
        juce::StringArray lines;
        lines.addLines (text);
        for (const auto& line : lines)
        {
            if (firstThdLine.isEmpty() && line.contains ("THD"))
                firstThdLine = line;
            juce::StringArray fields;
            fields.addTokens (line, ",", "\"");
            if (fields.size() == 5)
            {
                series[fields[0]].x.push_back (fields[2].getDoubleValue());
                series[fields[0]].y.push_back (fields[4].getDoubleValue());
            }
        }
    }

    double at (const juce::String& name, double x) const
    {
        const auto& s = series.at (name);
        for (size_t i = 0; i < s.x.size(); ++i)
            if (s.x[i] == x)
                return s.y[i];
        ADD_FAILURE() << name << " has no point at " << x;
        return 0.0;
    }

    // Harmonic n of the -12 dBFS spectrum, in dB relative to the fundamental.
    double harmonic (int n) const { return at ("harmonics at -12 dBFS", n); }
};

class Plot : public Cli
{
protected:
    PlotCsv plot (const juce::StringArray& settings)
    {
        juce::StringArray args { "plot", "plot.png", "--csv", "plot.csv" };
        args.addArray (settings);
        const auto run = torka (args);
        EXPECT_EQ (run.exitCode, 0) << run.err;
        return PlotCsv (dir.getChildFile ("plot.csv").loadFileAsString());
    }
};

// The RMS gain in dB of a 1 kHz sine at levelDb through the processor, in steady state:
// a measurement of its own, not torka's.
double directGain (const std::function<void (PluginProcessor&)>& setUp, double rate, double levelDb)
{
    PluginProcessor processor;
    setUp (processor);
    processor.prepareToPlay (rate, 512);
    auto audio = sine (rate, 1000.0, (float) juce::Decibels::decibelsToGain (levelDb), (int) rate, 2);
    const auto input = rms (audio, 0, (int) rate / 2, (int) rate);
    processInBlocks (processor, audio, 512);
    return juce::Decibels::gainToDecibels (rms (audio, 0, (int) rate / 2, (int) rate) / input);
}
} // namespace

TEST_F (Plot, AtTheDefaultsTheCurveIsTheChainsFixedGainAndTheThdNegligible)
{
    const auto csv = plot ({});

    // Every control at its default leaves the Heat stage's fixed scale of 0.96 and filters
    // that are flat at 1 kHz: a straight line of slope 1, 0.35 dB below unity, up to the
    // ceiling at 0 dBFS.
    const auto fixedGainDb = 20.0 * std::log10 (0.96);
    const auto& curve = csv.series.at ("static curve");
    ASSERT_EQ (curve.x.size(), 67u);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (size_t i = 0; i < curve.x.size(); ++i)
        if (curve.x[i] <= 0.0)
        {
            EXPECT_NEAR (curve.y[i], curve.x[i] + fixedGainDb, 0.01) << "at " << curve.x[i] << " dBFS";
            sx += curve.x[i], sy += curve.y[i], sxx += curve.x[i] * curve.x[i], sxy += curve.x[i] * curve.y[i], ++n;
        }
    const auto slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    EXPECT_NEAR (slope, 1.0, 1e-4);
    EXPECT_NEAR ((sy - slope * sx) / n, fixedGainDb, 0.01) << "offset";
    EXPECT_LT (csv.at ("static curve", 6.0), csv.at ("static curve", 0.0) + 2.0) << "the ceiling holds +6 dBFS back";

    // The first line naming THD ends with the THD at -12 dBFS, and agrees with the harmonics.
    ASSERT_TRUE (csv.firstThdLine.startsWith ("THD at -12 dBFS")) << csv.firstThdLine;
    const auto thd = csv.firstThdLine.fromLastOccurrenceOf (",", false, false).getDoubleValue();
    EXPECT_LT (thd, 0.001) << "percent";
    EXPECT_LT (csv.at ("THD at -3 dBFS", 0.0), 0.001);
    for (int h = 2; h <= 10; ++h)
        EXPECT_LT (csv.harmonic (h), -120.0) << "harmonic " << h;
}

TEST_F (Plot, HeatRaisesTheOddHarmonicsAndTheThd)
{
    const auto clean = plot ({});
    const auto hot = plot ({ "--set", "Heat=30" });

    // An arctangent is odd-symmetric: it makes odd harmonics only.
    for (const auto odd : { 3, 5, 7 })
    {
        EXPECT_GT (hot.harmonic (odd), -90.0) << odd;
        EXPECT_GT (hot.harmonic (odd), clean.harmonic (odd) + 40.0) << odd;
        EXPECT_GT (hot.harmonic (odd), hot.harmonic (odd - 1) + 40.0) << odd << " over " << odd - 1;
        EXPECT_GT (hot.harmonic (odd), hot.harmonic (odd + 1) + 40.0) << odd << " over " << odd + 1;
    }

    const auto thd = hot.firstThdLine.fromLastOccurrenceOf (",", false, false).getDoubleValue();
    EXPECT_GT (thd, 3.0) << "percent at -12 dBFS (measured: 5.05)";
    EXPECT_GT (hot.at ("THD at -3 dBFS", 0.0), thd) << "more drive, more harmonics";
}

TEST_F (Plot, TheResponseAt1kHzIsWhatTheProcessorGives)
{
    struct Case { const char* preset; double rate; };
    const Case cases[] = { { "CLEAN BOOST", 48000.0 }, { "HOT TAPE", 44100.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        const auto csv = plot ({ "--preset", c.preset, "--rate", juce::String (c.rate, 0) });
        const auto measured = csv.at ("response at -40 dBFS", 1000.0);

        const auto direct = directGain ([&] (PluginProcessor& processor)
        {
            hoa::PresetManager manager (processor.treeState, processor.variableTree, "TORKA");
            for (const auto& p : hoa::presets::factoryPresets())
                if (p.name == c.preset)
                    manager.loadEmbeddedPreset (p.data, p.size);
        }, c.rate, -40.0);
        EXPECT_NEAR (measured, direct, 0.05);
        EXPECT_GT (std::abs (direct), 1.0) << "the preset changes the level of a quiet sine";
        EXPECT_EQ (csv.at ("sample rate", 0.0), c.rate);
    }
}

TEST_F (Plot, DrawsThePictureWithoutADisplay)
{
    // No display at all, and one that is not there.
    for (const auto* environment : { "env -u DISPLAY -u WAYLAND_DISPLAY ", "DISPLAY=:9999 " })
    {
        SCOPED_TRACE (environment);
        dir.getChildFile ("hot.png").deleteFile();
        const auto run = torka ({ "plot", "hot.png", "--preset", "HOT AIR" }, environment);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.out.contains ("hot.png: HOT AIR | THD ")) << run.out;

        const auto picture = juce::ImageFileFormat::loadFrom (dir.getChildFile ("hot.png"));
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), 1600);
        EXPECT_EQ (picture.getHeight(), 1040);

        // The measured curves are drawn in the editor's amber.
        int amber = 0;
        for (int y = 0; y < picture.getHeight(); y += 2)
            for (int x = 0; x < picture.getWidth(); x += 2)
            {
                const auto p = picture.getPixelAt (x, y);
                amber += std::abs (p.getRed() - 0xff) < 24 && std::abs (p.getGreen() - 0xa5) < 24 && std::abs (p.getBlue() - 0x3a) < 32;
            }
        EXPECT_GT (amber, 500);
    }
    EXPECT_EQ (filesIn (dir), juce::StringArray ({ "hot.png" })) << "no temporary file";
}
