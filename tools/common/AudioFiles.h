// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Reading and writing audio files for the tools: WAV, AIFF and FLAC, samples
// carried bit for bit between a file and float buffers, outputs written whole or not at
// all. Needs only JUCE's audio formats.
namespace torka
{
// The format a file name asks for: WAV, AIFF or FLAC; null for any other extension.
std::unique_ptr<juce::AudioFormat> formatForFile (const juce::File&);

// The format a file's own first bytes show (RIFF/RF64 WAVE, FORM AIFF/AIFC, fLaC),
// whatever its name; null for anything else.
std::unique_ptr<juce::AudioFormat> formatOfContent (const juce::File&);

// A format by the name JUCE gives it ("WAV file", "AIFF file", "FLAC file"); null otherwise.
std::unique_ptr<juce::AudioFormat> formatNamed (const juce::String& formatName);

// The format's short name: "WAV", "AIFF", "FLAC".
juce::String shortName (const juce::String& formatName);

// What every path to an existing file shares, be it written differently, a symbolic link
// or a hard link: its device and inode. Empty when the file does not exist.
std::optional<std::pair<juce::uint64, juce::uint64>> fileIdentity (const juce::File&);

// True when both name one existing file.
bool isSameFile (const juce::File&, const juce::File&);

// An input file, open for reading in blocks. Its format is judged by its content, not
// its name.
class AudioInputFile
{
public:
    // Returns an error message naming what cannot be read, or an empty string. A file
    // without one whole sample frame is an error: it holds no audio to render.
    juce::String open (const juce::File&);

    // True when the file's name asks for another format than the one it holds.
    bool isMisnamed() const { return misnamed; }

    double getSampleRate() const { return reader->sampleRate; }
    int getNumChannels() const { return (int) reader->numChannels; }
    int getBitsPerSample() const { return (int) reader->bitsPerSample; }
    bool isFloatingPoint() const { return reader->usesFloatingPointData; }
    juce::String getFormatName() const { return reader->getFormatName(); }

    // The samples the file holds. A file cut short (an interrupted recording or copy)
    // holds fewer than its header (WAV, AIFF) or STREAMINFO (FLAC) promises, and only
    // those are read.
    juce::int64 getNumSamples() const { return numSamples; }
    juce::int64 getDeclaredSamples() const { return reader->lengthInSamples; }
    bool isCutShort() const { return numSamples < reader->lengthInSamples; }

    // Reads numSamples from fileStart into the start of every channel of into, each sample
    // exactly (integer samples by powers of two). False on a read error.
    bool read (juce::AudioBuffer<float>& into, juce::int64 fileStart, int numSamples);

    // The samples as the file holds them: integers left-justified in 32 bits, or a float
    // file's floats bit for bit. False on a read error.
    bool readRaw (int* const* channels, juce::int64 fileStart, int numSamples);

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 numSamples = 0;
    bool misnamed = false;
    std::vector<std::vector<int>> scratch;
};

// The bit depths a format writes, as text ("16 or 24").
juce::String describeDepths (juce::AudioFormat&);

// The depth to write: the requested one (0 for none), which the format must hold, or else
// the input's, or the format's nearest below it. Returns an error message when a
// requested depth cannot be written; note tells when the input's depth was changed.
juce::String chooseDepth (juce::AudioFormat&, int requested, int inputBits, int& bits, juce::String& note);

class WavWriter;

// An audio file written through a temporary file beside its target, which replaces the
// target only once it is complete and reads back whole. Floats are rounded to integer
// samples by powers of two, so a sample read from a file of the same depth is written
// back bit for bit. Destroyed without commit(), it leaves the target as it was.
//
// WAV files are written by torka's own writer: 8 to 24 bits and 32-bit integers as PCM
// with the 16-byte format chunk, 32-bit floats with the 18-byte one (cbSize 0) and a
// fact chunk, as the format's rules ask for data that is not PCM; past 4 GB, as RF64.
// AIFF and FLAC go through JUCE's writers.
class AtomicAudioWriter
{
public:
    // The format is the target's extension's, or formatName's when given.
    explicit AtomicAudioWriter (const juce::File& target, const juce::String& formatName = {});
    ~AtomicAudioWriter();

    // Opens the temporary file; bits must be a depth the format writes. A 32-bit WAV holds
    // floats unless integer32 asks for integers. Returns an error message, or an empty string.
    juce::String open (double sampleRate, int numChannels, int bits, bool integer32 = false);

    bool isFloatingPoint() const;

    // Writes numSamples of every channel of audio from start; false when a write fails.
    bool write (const juce::AudioBuffer<float>& audio, int start, int numSamples);

    // Writes integer samples left-justified in 32 bits as they are (their top bits, for a
    // depth below 32); for integer files only. False when a write fails.
    bool writeRaw (const int* const* channels, int numSamples);

    // Completes the file, checks that it reads back with every sample, and moves it into
    // place, unless stillWanted (asked last of all) says no. Returns an error message, or
    // an empty string once the target is replaced.
    juce::String commit (const std::function<bool()>& stillWanted = {});

private:
    juce::File target;
    std::unique_ptr<juce::AudioFormat> format;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::shared_ptr<bool> failed;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::unique_ptr<WavWriter> wav;
    std::vector<std::vector<int>> scratch;
    int numChannels = 0, bitsPerSample = 0;
    bool floatingPoint = false;
    juce::int64 written = 0;
};

// Writes a whole buffer to file (its format from the extension) at the depth the format
// holds nearest to bits. Returns an error message, or an empty string.
juce::String writeAudioFile (const juce::File&, const juce::AudioBuffer<float>&, double sampleRate, int bits);
} // namespace torka
