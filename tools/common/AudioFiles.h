#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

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

// What every path to an existing file shares, be it written differently, a symbolic link
// or a hard link: its device and inode. Empty when the file does not exist.
std::optional<std::pair<juce::uint64, juce::uint64>> fileIdentity (const juce::File&);

// True when both name one existing file.
bool isSameFile (const juce::File&, const juce::File&);

// An input file, open for reading in blocks.
class AudioInputFile
{
public:
    // Returns an error message naming what cannot be read, or an empty string.
    juce::String open (const juce::File&);

    double getSampleRate() const { return reader->sampleRate; }
    int getNumChannels() const { return (int) reader->numChannels; }
    int getBitsPerSample() const { return (int) reader->bitsPerSample; }
    bool isFloatingPoint() const { return reader->usesFloatingPointData; }
    juce::String getFormatName() const { return reader->getFormatName(); }

    // The samples the file holds. A WAV or AIFF file cut short (an interrupted recording
    // or copy) holds fewer than its header promises, and only those are read.
    juce::int64 getNumSamples() const { return numSamples; }
    juce::int64 getDeclaredSamples() const { return reader->lengthInSamples; }
    bool isCutShort() const { return numSamples < reader->lengthInSamples; }

    // Reads numSamples from fileStart into the start of every channel of into, each sample
    // exactly (integer samples by powers of two). False on a read error.
    bool read (juce::AudioBuffer<float>& into, juce::int64 fileStart, int numSamples);

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 numSamples = 0;
    std::vector<std::vector<int>> scratch;
};

// The bit depths a format writes, as text ("16 or 24").
juce::String describeDepths (juce::AudioFormat&);

// The depth to write: the requested one (0 for none), which the format must hold, or else
// the input's, or the format's nearest below it. Returns an error message when a
// requested depth cannot be written; note tells when the input's depth was changed.
juce::String chooseDepth (juce::AudioFormat&, int requested, int inputBits, int& bits, juce::String& note);

// An audio file written through a temporary file beside its target, which replaces the
// target only once it is complete and reads back whole. Floats are rounded to integer
// samples by powers of two, so a sample read from a file of the same depth is written
// back bit for bit. Destroyed without commit(), it leaves the target as it was.
class AtomicAudioWriter
{
public:
    explicit AtomicAudioWriter (const juce::File& target);
    ~AtomicAudioWriter();

    // Opens the temporary file; bits must be a depth the target's format writes. Returns
    // an error message, or an empty string.
    juce::String open (double sampleRate, int numChannels, int bits);

    bool isFloatingPoint() const;

    // Writes numSamples of every channel of audio from start; false when a write fails.
    bool write (const juce::AudioBuffer<float>& audio, int start, int numSamples);

    // Completes the file, checks that it reads back with every sample, and moves it into
    // place. Returns an error message, or an empty string once the target is replaced.
    juce::String commit();

private:
    juce::File target;
    std::unique_ptr<juce::AudioFormat> format;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::shared_ptr<bool> failed;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::vector<std::vector<int>> scratch;
    int numChannels = 0, bitsPerSample = 0;
    juce::int64 written = 0;
};

// Writes a whole buffer to file (its format from the extension) at the depth the format
// holds nearest to bits. Returns an error message, or an empty string.
juce::String writeAudioFile (const juce::File&, const juce::AudioBuffer<float>&, double sampleRate, int bits);
} // namespace torka
