// SPDX-License-Identifier: GPL-3.0-or-later
#include "Render.h"
#include "AudioFiles.h"
#include "Interruption.h"
#include "Loudness.h"

#include <cmath>

namespace torka::cli
{
// Renders one audio file through the plug-in's processor and returns an error text, or an empty
// string on success. checkOutput rejects unusable outputs before anything is opened. After that
// check, render settles format and depth, sets up and primes a processor, and moves the file
// through one shared buffer block by block. Feeding runs ahead of writing by the processor's
// latency, so the counters read, written and toSkip together line the output up with the input.
// The output is committed only after the last block.
juce::String checkOutput (const juce::File& input, const juce::File& output)
{
    if (formatForFile (output) == nullptr)
        return "cannot write " + output.getFileName() + ": the output must be a .wav, .aif, .aiff or .flac file";
    if (output.isDirectory())
        return output.getFullPathName() + " is a folder";
    if (! output.getParentDirectory().isDirectory())
        return "no folder " + output.getParentDirectory().getFullPathName();
    if (isSameFile (input, output))
        return "the output " + output.getFullPathName() + " is the input file (the same file, or a link to it); choose another output";
    return {};
}

namespace
{
    // The switch counts as on from the middle of its normalised range upwards. Values that hold no
    // bypass parameter count as not bypassed.
    bool isBypassed (const ParameterValues& values)
    {
        for (const auto& v : values.values)
            if (v.id == hoa::parameters::bypassID)
                return v.normalised >= 0.5f;
        return false;
    }
} // namespace

// The summary fills up along the way: notes and floatingPoint may already be set when an error is
// returned, while the measured figures are set only after the commit.
juce::String render (const RenderOptions& options, RenderSummary& summary)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();

    // The loops below advance by the block size, so a size of 0 would keep them from ending.
    if (options.blockSize < 1 || options.blockSize > 65536)
        return "the block size must be 1 to 65536 samples";
    if (! options.input.existsAsFile())
        return "no input file " + options.input.getFullPathName();
    // Once this passes, formatForFile has found a format for the output's name, which is why
    // outputFormat is used below without a null test.
    if (auto error = checkOutput (options.input, options.output); error.isNotEmpty())
        return error;

    AudioInputFile input;
    if (auto error = input.open (options.input); error.isNotEmpty())
        return error;

    // A file whose name says another format than it holds is taken for what it holds; an
    // output named like it (the same extension) is written in that same real format.
    auto outputFormat = formatForFile (options.output);
    const auto inputFormat = input.getFormatName();
    if (input.isMisnamed())
    {
        const auto named = formatForFile (options.input);
        // With a FLAC file named a.wav, an output b.wav has the same named format, so it is
        // written as FLAC; an output b.aiff does not, so it stays AIFF. named is null when the
        // input's extension is not a known one, and the output then keeps its own format.
        const auto followsInput = named != nullptr && outputFormat->getFormatName() == named->getFormatName();
        const auto kind = shortName (inputFormat);
        auto note = options.input.getFileName() + (kind.startsWithChar ('A') ? " is an " : " is a ") + kind + " file, whatever its name says";
        if (followsInput)
        {
            outputFormat = formatNamed (inputFormat);
            note << "; " << options.output.getFileName() << " is written as " << shortName (inputFormat) << " too, under the name asked for";
        }
        summary.notes.add (note);
    }

    int bits = 0;
    juce::String depthNote;
    if (auto error = chooseDepth (*outputFormat, options.bitsPerSample, input.getBitsPerSample(), bits, depthNote); error.isNotEmpty())
        return error;
    // 32 bits asked for is floating point; 32-bit integers unasked stay integers.
    const auto isWav = dynamic_cast<juce::WavAudioFormat*> (outputFormat.get()) != nullptr;
    const auto integer32 = isWav && bits == 32 && options.bitsPerSample == 0 && ! input.isFloatingPoint();

    const auto channels = input.getNumChannels();
    const auto total = input.getNumSamples();
    if (input.isCutShort())
        summary.notes.add (options.input.getFileName() + " is cut short: its header promises "
                           + juce::String ((double) input.getDeclaredSamples() / input.getSampleRate(), 2) + " s but it holds "
                           + juce::String ((double) total / input.getSampleRate(), 2) + " s; rendered what it holds");
    if (depthNote.isNotEmpty())
        summary.notes.add (depthNote);

    const auto rate = input.getSampleRate();
    const auto block = options.blockSize;
    const auto bypassed = isBypassed (options.parameters);

    // The processor, set up as a host would for this file. Bypassed, it hands the input
    // back unchanged; the samples are then carried from file to file as they are, which
    // keeps even those that a float cannot hold (32-bit integers).
    PluginProcessor processor;
    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    if (! processor.setBusesLayout ({ { layout }, { layout } }))
        return "cannot set the processor to " + juce::String (channels) + " channels";
    applyValues (processor, options.parameters);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
    // Bypassed audio does not go through processBlock, so it comes out undelayed and no samples
    // may be dropped from its start.
    const auto latency = bypassed ? 0 : processor.getLatencySamples();

    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;

    // At 48000 Hz this is 4800 samples: with blocks of 512, nine full ones and a last one of 192.
    // The output is discarded.
    if (! bypassed)
        for (auto primed = (int) std::ceil (primingSeconds * rate); primed > 0; primed -= block)
        {
            // The last argument lets the buffer shrink without reallocating, as it was allocated
            // for a full block.
            buffer.setSize (channels, juce::jmin (block, primed), false, false, true);
            buffer.clear();
            processor.processBlock (buffer, midi);
        }

    AtomicAudioWriter writer (options.output, outputFormat->getFormatName());
    if (auto error = writer.open (rate, channels, bits, integer32); error.isNotEmpty())
        return error;
    summary.floatingPoint = writer.isFloatingPoint();

    // Samples copied as the file holds them: integers of the same depth in and out.
    const auto copyRaw = bypassed && ! input.isFloatingPoint() && ! writer.isFloatingPoint() && bits == input.getBitsPerSample();
    // Without a raw copy there are no integer channels, and rawChannels stays empty.
    std::vector<std::vector<int>> raw (copyRaw ? (size_t) channels : 0, std::vector<int> ((size_t) block));
    std::vector<int*> rawChannels;
    for (auto& r : raw)
        rawChannels.push_back (r.data());

    LoudnessMeter inputMeter (rate, channels), outputMeter (rate, channels);
    juce::int64 read = 0, written = 0, lastReport = -1;
    auto toSkip = (juce::int64) latency;
    // About one report per hundredth of the file; the minimum of 1 covers files shorter than 100
    // samples, where the division gives 0.
    const auto reportEvery = juce::jmax ((juce::int64) 1, total / 100);
    const auto stopped = [&] { return "interrupted; " + options.output.getFileName() + " was not written"; };

    // Feeds the file, then the latency's worth of silence to flush the tail; drops the
    // first `latency` output samples so the output lines up with the input.
    while (written < total)
    {
        if (interruption::requested())
            return stopped();

        // For 1000 samples, a latency of 4 and blocks of 512, the first pass feeds 512, skips 4
        // and keeps 508. The second feeds the remaining 492 (488 from the file, 4 of silence) and
        // keeps them all, which makes 1000 written.
        const auto n = (int) juce::jmin ((juce::int64) block, total + latency - read);
        buffer.setSize (channels, n, false, false, true);
        // Cleared before reading, so that whatever the file does not fill is the silence that
        // flushes the tail.
        buffer.clear();
        const auto fromFile = (int) juce::jmax ((juce::int64) 0, juce::jmin ((juce::int64) n, total - read));
        if (fromFile > 0)
        {
            // A raw copy reads the block twice: as floats for the meters, and as integers for the
            // writer.
            if (! input.read (buffer, read, fromFile) || (copyRaw && ! input.readRaw (rawChannels.data(), read, fromFile)))
                return "cannot read " + options.input.getFullPathName() + " past sample " + juce::String (read);
            inputMeter.add (buffer, 0, fromFile);
        }
        read += n;

        if (! bypassed)
            processor.processBlock (buffer, midi);

        // A latency longer than a block is skipped over several passes; keep is then 0 and nothing
        // is written until toSkip reaches 0.
        const auto skip = (int) juce::jmin ((juce::int64) n, toSkip);
        toSkip -= skip;
        const auto keep = (int) juce::jmin ((juce::int64) (n - skip), total - written);
        if (keep > 0)
        {
            // writeRaw takes no start offset and needs none: raw copying happens only when
            // bypassed, where the latency and therefore skip are 0.
            const auto ok = copyRaw ? writer.writeRaw (rawChannels.data(), keep) : writer.write (buffer, skip, keep);
            if (! ok)
                return "cannot write " + options.output.getFullPathName() + " (is the disk full?)";
            outputMeter.add (buffer, skip, keep);
            written += keep;
        }

        if (options.progress != nullptr && (written - lastReport >= reportEvery || written == total))
        {
            options.progress (written);
            lastReport = written;
        }
    }

    // Catches an interruption that came during the last block, after the test at the top of the
    // loop.
    if (interruption::requested())
        return stopped();
    // The commit gets the same test, so a late interruption can still stop it. The flag then
    // decides whether the user reads of an interruption or of the writer's own error.
    if (auto error = writer.commit ([] { return ! interruption::requested(); }); error.isNotEmpty())
        return interruption::requested() ? stopped() : error;

    summary.inputPeak = inputMeter.peak();
    summary.outputPeak = outputMeter.peak();
    summary.inputLufs = inputMeter.integratedLufs();
    summary.outputLufs = outputMeter.integratedLufs();
    summary.numSamples = total;
    summary.sampleRate = rate;
    summary.numChannels = channels;
    summary.bitsPerSample = bits;
    summary.latency = processor.getLatencySamples();
    summary.seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    return {};
}
} // namespace torka::cli
