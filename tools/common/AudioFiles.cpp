// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioFiles.h"
#include "AtomicFile.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace torka
{
namespace
{
    // Integer samples as JUCE's readers give them (left-justified in 32 bits) and back,
    // by powers of two, so a sample that passes unchanged is written back bit for bit.
    // (JUCE's own float conversions scale by 2^31 - 1 one way and round the other,
    // which moves some samples by one step.)
    void intToFloat (const int* in, float* out, int n, bool isFloat)
    {
        if (isFloat)
            std::memcpy (out, in, (size_t) n * sizeof (float));
        else
            for (int i = 0; i < n; ++i)
                out[i] = (float) ((double) in[i] * (1.0 / 2147483648.0));
    }

    // Rounded to the file's bit depth, clipped to its range, left-justified in 32 bits.
    void floatToInt (const float* in, int* out, int n, int bits)
    {
        const auto scale = std::ldexp (1.0, bits - 1);
        const auto shift = 32 - bits;
        for (int i = 0; i < n; ++i)
        {
            const auto q = juce::jlimit (-scale, scale - 1.0, std::round ((double) in[i] * scale));
            out[i] = (int) ((juce::int64) q * ((juce::int64) 1 << shift));
        }
    }

    // The first bytes of a file, to say what it is when no reader takes it.
    struct Header
    {
        juce::MemoryBlock bytes;

        size_t size() const { return bytes.getSize(); }
        const juce::uint8* at (size_t offset) const { return static_cast<const juce::uint8*> (bytes.getData()) + offset; }
        bool has (size_t offset, size_t length) const { return offset + length <= size(); }
        bool tag (size_t offset, const char* id) const { return has (offset, 4) && std::memcmp (at (offset), id, 4) == 0; }
        unsigned le16 (size_t o) const { return has (o, 2) ? (unsigned) juce::ByteOrder::littleEndianShort (at (o)) : 0u; }
        unsigned le32 (size_t o) const { return has (o, 4) ? (unsigned) juce::ByteOrder::littleEndianInt (at (o)) : 0u; }
        unsigned be16 (size_t o) const { return has (o, 2) ? (unsigned) juce::ByteOrder::bigEndianShort (at (o)) : 0u; }
        unsigned be32 (size_t o) const { return has (o, 4) ? (unsigned) juce::ByteOrder::bigEndianInt (at (o)) : 0u; }

        // The offset of a chunk's content, walking the chunks from first; 0 when absent.
        size_t findChunk (const char* id, size_t first, bool bigEndian) const
        {
            for (size_t offset = first; has (offset, 8);)
            {
                const auto length = (size_t) (bigEndian ? be32 (offset + 4) : le32 (offset + 4));
                if (tag (offset, id))
                    return offset + 8;
                offset += 8 + length + (length & 1);
            }
            return 0;
        }
    };

    juce::String describeWav (const Header& h)
    {
        const auto fmt = h.findChunk ("fmt ", 12, false);
        if (fmt == 0 || ! h.has (fmt, 16))
            return "a WAV file without a readable format chunk";

        auto code = h.le16 (fmt);
        const auto bits = h.le16 (fmt + 14);
        if (code == 0xfffe && h.has (fmt, 26)) // WAVE_FORMAT_EXTENSIBLE: the real code opens the sub-format
            code = h.le16 (fmt + 24);

        const juce::String readable = " (torka reads WAV files of 8-, 16-, 24- or 32-bit integer or 32-bit floating-point samples)";
        if (h.le16 (fmt + 2) == 0 || h.le32 (fmt + 4) == 0)
            return "a WAV file whose format chunk gives no channels or no sample rate";
        // JUCE reads the rate as a signed 32-bit number: above that, no reader takes the file.
        if (h.le32 (fmt + 4) > 0x7fffffffu)
            return "a WAV file whose format chunk claims a sample rate of " + juce::String ((juce::uint64) h.le32 (fmt + 4)) + " Hz";
        if (code == 3)
            return juce::String (bits) + "-bit floating-point WAV is not supported" + readable;
        if (code == 1)
            return juce::String (bits) + "-bit integer WAV is not supported" + readable;

        const auto* name = code == 2 ? "MS ADPCM" : code == 6 ? "A-law" : code == 7 ? "mu-law"
                         : code == 0x11 ? "IMA ADPCM" : code == 0x55 ? "MP3" : "compressed";
        return juce::String (name) + " WAV (format code 0x" + juce::String::toHexString ((int) code).paddedLeft ('0', 4)
               + ") is not supported" + readable;
    }

    juce::String describeAiff (const Header& h)
    {
        const auto comm = h.findChunk ("COMM", 12, true);
        if (comm == 0 || ! h.has (comm, 18))
            return "an AIFF file without a readable COMM chunk";
        if (h.tag (8, "AIFC") && h.has (comm, 22))
            return "AIFF-C compressed as '" + juce::String::fromUTF8 ((const char*) h.at (comm + 18), 4)
                   + "' is not supported (torka reads uncompressed AIFF of 8, 16, 24 or 32 bits)";
        return juce::String (h.be16 (comm + 6)) + "-bit AIFF is not supported (torka reads AIFF of 8, 16, 24 or 32 bits)";
    }

    // Why no reader takes the file, as precisely as its first bytes tell.
    juce::String describeUnreadable (const juce::File& file)
    {
        Header h;
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return "cannot open it";
        in.readIntoMemoryBlock (h.bytes, 1 << 16);

        if ((h.tag (0, "RIFF") || h.tag (0, "RF64") || h.tag (0, "BW64")) && h.tag (8, "WAVE"))
            return describeWav (h);
        if (h.tag (0, "FORM") && (h.tag (8, "AIFF") || h.tag (8, "AIFC")))
            return describeAiff (h);
        if (h.tag (0, "fLaC"))
            return "a FLAC file that cannot be decoded (damaged, or more than 24 bits)";
        return "not a WAV, AIFF or FLAC file";
    }

    // How many sample frames a WAV or AIFF file really holds, through JUCE's own reading
    // of its header: a memory map of the data chunk ends where the file ends.
    juce::int64 framesPresent (const juce::File& file, const juce::AudioFormatReader& reader)
    {
        juce::WavAudioFormat wav;
        juce::AiffAudioFormat aiff;
        for (juce::AudioFormat* format : { (juce::AudioFormat*) &wav, (juce::AudioFormat*) &aiff })
        {
            if (format->getFormatName() != reader.getFormatName())
                continue;
            std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));
            if (mapped == nullptr)
                break;
            // No byte of the data chunk is in the file when the mapping fails.
            return mapped->mapEntireFile() ? mapped->getMappedSection().getEnd() : 0;
        }
        return reader.lengthInSamples;
    }

    // What libFLAC makes of a whole FLAC file, decoded once from start to end with its MD5
    // check: how many sample frames decode from the start (JUCE's reader makes up silence
    // past the end), and whether anything is damaged before that end. libFLAC skips a
    // damaged frame and goes on with the next one it finds, so a hole shows as an error
    // followed by more frames, often with a gap in their sample numbers; JUCE's reader
    // would close such a gap up and shift everything after it.
    struct FlacScan
    {
        juce::int64 decoded = 0;             // sample frames up to the end, or to a hole
        juce::int64 holeStart = -1, holeEnd = -1; // the first hole's samples, when there is one
        bool md5Mismatch = false;
    };

    FlacScan scanFlac (const juce::File& file)
    {
        struct State
        {
            FlacScan scan;
            juce::int64 next = 0;  // the sample the next frame should start at
            bool errorPending = false;
        } state;

        const auto onWrite = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const*, void* data)
        {
            auto& s = *static_cast<State*> (data);
            const auto first = (juce::int64) frame->header.number.sample_number;
            if ((s.errorPending || first != s.next) && s.scan.holeStart < 0)
            {
                // A frame after an error: the hole runs from the first sample that did not
                // decode to where this frame starts (or, for a frame libFLAC replaced with
                // silence after a CRC error, to its end).
                s.scan.holeStart = s.next;
                s.scan.holeEnd = first > s.next ? first : first + frame->header.blocksize;
            }
            s.errorPending = false;
            s.next = first + frame->header.blocksize;
            if (s.scan.holeStart < 0)
                s.scan.decoded = s.next;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        };
        const auto onError = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
        {
            static_cast<State*> (data)->errorPending = true;
        };

        auto* decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr)
            return state.scan;
        FLAC__stream_decoder_set_md5_checking (decoder, true);
        const auto path = file.getFullPathName().toStdString();
        if (FLAC__stream_decoder_init_file (decoder, path.c_str(), onWrite, nullptr, onError, &state) == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        {
            FLAC__stream_decoder_process_until_end_of_stream (decoder);
            // finish() checks the MD5 of what decoded against STREAMINFO's (when it has one):
            // only meaningful for a file that decoded whole.
            const auto md5Matches = FLAC__stream_decoder_finish (decoder) != 0;
            state.scan.md5Mismatch = ! md5Matches && state.scan.holeStart < 0 && ! state.errorPending;
        }
        FLAC__stream_decoder_delete (decoder);
        return state.scan;
    }

    // A reader for a file in the format its content shows.
    std::unique_ptr<juce::AudioFormatReader> readerByContent (const juce::File& file)
    {
        auto format = formatOfContent (file);
        if (format == nullptr)
            return {};
        auto stream = file.createInputStream();
        if (stream == nullptr)
            return {};
        // The reader owns the stream, or deletes it when it cannot read it.
        return std::unique_ptr<juce::AudioFormatReader> (format->createReaderFor (stream.release(), true));
    }
} // namespace

std::unique_ptr<juce::AudioFormat> formatForFile (const juce::File& file)
{
    if (file.hasFileExtension ("wav"))
        return std::make_unique<juce::WavAudioFormat>();
    if (file.hasFileExtension ("aif;aiff"))
        return std::make_unique<juce::AiffAudioFormat>();
    if (file.hasFileExtension ("flac"))
        return std::make_unique<juce::FlacAudioFormat>();
    return {};
}

std::unique_ptr<juce::AudioFormat> formatOfContent (const juce::File& file)
{
    juce::FileInputStream in (file);
    char head[12] = {};
    if (! in.openedOk() || in.read (head, 12) != 12)
        return {};
    const auto tag = [&] (int offset, const char* id) { return std::memcmp (head + offset, id, 4) == 0; };
    if ((tag (0, "RIFF") || tag (0, "RF64")) && tag (8, "WAVE"))
        return std::make_unique<juce::WavAudioFormat>();
    if (tag (0, "FORM") && (tag (8, "AIFF") || tag (8, "AIFC")))
        return std::make_unique<juce::AiffAudioFormat>();
    if (tag (0, "fLaC"))
        return std::make_unique<juce::FlacAudioFormat>();
    return {};
}

std::unique_ptr<juce::AudioFormat> formatNamed (const juce::String& formatName)
{
    std::unique_ptr<juce::AudioFormat> formats[] = { std::make_unique<juce::WavAudioFormat>(), std::make_unique<juce::AiffAudioFormat>(),
                                                     std::make_unique<juce::FlacAudioFormat>() };
    for (auto& format : formats)
        if (format->getFormatName() == formatName)
            return std::move (format);
    return {};
}

juce::String shortName (const juce::String& formatName)
{
    return formatName.upToFirstOccurrenceOf (" ", false, false);
}

std::optional<std::pair<juce::uint64, juce::uint64>> fileIdentity (const juce::File& file)
{
    struct stat status {};
    if (stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return std::nullopt;
    return std::make_pair ((juce::uint64) status.st_dev, (juce::uint64) status.st_ino);
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    const auto identity = fileIdentity (a);
    return identity.has_value() && identity == fileIdentity (b);
}

juce::String AudioInputFile::open (const juce::File& file)
{
    if (! file.existsAsFile())
        return "no input file " + file.getFullPathName();

    reader = readerByContent (file);
    if (reader == nullptr)
        return "cannot read " + file.getFullPathName() + ": " + describeUnreadable (file);

    const auto named = formatForFile (file);
    misnamed = named == nullptr || named->getFormatName() != reader->getFormatName();

    const auto channels = (int) reader->numChannels;
    if (channels < 1 || channels > 2)
        return file.getFileName() + " has " + juce::String (channels) + " channels; TORKA processes mono or stereo";
    if (reader->sampleRate <= 0.0)
        return file.getFileName() + " has no sample rate";
    // A header's claim beyond any audio (JUCE 8 reads WAV rates up to 4 GHz, JUCE 7 refuses
    // those above 2^31 Hz, which describeWav names).
    if (reader->sampleRate > 2147483647.0)
        return "cannot read " + file.getFullPathName() + ": it claims a sample rate of "
               + juce::String ((juce::int64) reader->sampleRate) + " Hz";

    const auto isFlac = reader->getFormatName() == juce::FlacAudioFormat().getFormatName();
    if (isFlac && reader->lengthInSamples <= 0)
        return file.getFileName() + " does not say how long it is (its STREAMINFO gives no length), and torka needs to know";

    auto present = (juce::int64) 0;
    if (isFlac)
    {
        // A hole is refused rather than rendered: JUCE's reader would close it up and
        // shift everything after it, and silence in its place would be made-up audio.
        const auto scan = scanFlac (file);
        const auto at = [rate = reader->sampleRate] (juce::int64 sample) { return juce::String ((double) sample / rate, 3) + " s"; };
        if (scan.holeStart >= 0)
            return file.getFileName() + " is damaged: samples " + juce::String (scan.holeStart) + " to " + juce::String (scan.holeEnd)
                   + " (" + at (scan.holeStart) + " to " + at (scan.holeEnd) + ") do not decode, and audio follows them; "
                   + "torka renders no file with a hole, which would shift or silence what follows";
        if (scan.md5Mismatch && scan.decoded >= reader->lengthInSamples)
            return file.getFileName() + " is damaged: its audio does not match the MD5 signature in its STREAMINFO";
        present = juce::jmin (scan.decoded, reader->lengthInSamples);
    }
    else
    {
        present = framesPresent (file, *reader);
    }
    numSamples = reader->lengthInSamples > 0 ? juce::jmin (reader->lengthInSamples, present) : 0;
    if (numSamples <= 0)
        return file.getFileName() + " holds no audio: not one whole sample frame"
               + (reader->lengthInSamples > 0 ? " (its header promises " + juce::String (reader->lengthInSamples) + ", but the file ends first)"
                                              : juce::String());
    scratch.assign ((size_t) channels, {});
    return {};
}

bool AudioInputFile::read (juce::AudioBuffer<float>& into, juce::int64 fileStart, int count)
{
    int* ints[2] = {};
    for (size_t c = 0; c < scratch.size(); ++c)
    {
        if (scratch[c].size() < (size_t) count)
            scratch[c].resize ((size_t) count);
        ints[c] = scratch[c].data();
    }

    if (! reader->read (ints, (int) scratch.size(), fileStart, count, false))
        return false;
    for (int c = 0; c < (int) scratch.size(); ++c)
        intToFloat (ints[c], into.getWritePointer (c), count, reader->usesFloatingPointData);
    return true;
}

bool AudioInputFile::readRaw (int* const* channels, juce::int64 fileStart, int count)
{
    return reader->read (channels, (int) scratch.size(), fileStart, count, false);
}

juce::String describeDepths (juce::AudioFormat& format)
{
    juce::StringArray depths;
    for (auto bits : format.getPossibleBitDepths())
        depths.add (juce::String (bits));
    if (depths.size() < 2)
        return depths.joinIntoString ("");
    return depths.joinIntoString (", ", 0, depths.size() - 1) + " or " + depths[depths.size() - 1];
}

juce::String chooseDepth (juce::AudioFormat& format, int requested, int inputBits, int& bits, juce::String& note)
{
    const auto possible = format.getPossibleBitDepths();
    const auto kind = format.getFormatName().upToFirstOccurrenceOf (" ", false, false);
    const auto article = kind.startsWithChar ('A') ? "an " : "a ";

    if (requested > 0)
    {
        if (! possible.contains (requested))
            return article + kind + " file holds " + describeDepths (format) + " bits, not " + juce::String (requested)
                   + (requested == 32 ? "; 32-bit floating point needs a .wav output" : "");
        bits = requested;
        return {};
    }

    if (possible.contains (inputBits))
    {
        bits = inputBits;
        return {};
    }

    bits = possible.getFirst();
    for (auto b : possible)
        if (b <= inputBits)
            bits = juce::jmax (bits, b);
    note = article + kind + " file holds " + describeDepths (format) + " bits: writing " + juce::String (bits) + "-bit";
    return {};
}

// A WAV file written as the format's rules ask: PCM with the 16-byte format chunk; IEEE
// floats with the 18-byte one (cbSize 0) and a fact chunk giving the frames. A JUNK chunk
// keeps room for the ds64 chunk of RF64, which the file becomes past 4 GB.
class WavWriter
{
public:
    WavWriter (std::unique_ptr<juce::OutputStream> s, double rate, int channels, int bits, bool isFloat)
        : stream (std::move (s)), numChannels (channels), bitsPerSample (bits), floatingPoint (isFloat)
    {
        const auto blockAlign = channels * bits / 8;
        frameBytes = (size_t) blockAlign;
        chunk ("RIFF", 0);
        stream->write ("WAVE", 4);
        chunk ("JUNK", 28);
        stream->writeRepeatedByte (0, 28);
        chunk ("fmt ", isFloat ? 18 : 16);
        stream->writeShort ((short) (isFloat ? 3 : 1));
        stream->writeShort ((short) channels);
        stream->writeInt ((int) std::lround (rate));
        stream->writeInt ((int) std::lround (rate) * blockAlign);
        stream->writeShort ((short) blockAlign);
        stream->writeShort ((short) bits);
        if (isFloat)
        {
            stream->writeShort (0); // cbSize: no extension
            chunk ("fact", 4);
            factPosition = stream->getPosition();
            stream->writeInt (0);
        }
        chunk ("data", 0);
        dataStart = stream->getPosition();
    }

    bool isFloatingPoint() const { return floatingPoint; }

    // Integers left-justified in 32 bits; their top bitsPerSample bits are written.
    bool writeInts (const int* const* channels, int count)
    {
        bytes.resize ((size_t) count * frameBytes);
        auto* out = bytes.data();
        const auto width = bitsPerSample / 8;
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < numChannels; ++c)
            {
                const auto v = (juce::uint32) channels[c][i];
                if (width == 1)
                    *out++ = (juce::uint8) ((v >> 24) ^ 0x80); // 8-bit WAV is unsigned
                else
                    for (int b = 4 - width; b < 4; ++b)
                        *out++ = (juce::uint8) (v >> (8 * b));
            }
        return put (count);
    }

    bool writeFloats (const float* const* channels, int count)
    {
        static_assert (sizeof (float) == 4, "IEEE single precision");
        bytes.resize ((size_t) count * frameBytes);
        auto* out = bytes.data();
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < numChannels; ++c)
            {
                juce::uint32 v;
                std::memcpy (&v, channels[c] + i, 4);
                for (int b = 0; b < 4; ++b)
                    *out++ = (juce::uint8) (v >> (8 * b));
            }
        return put (count);
    }

    // Pads the data to an even length and writes the final lengths.
    bool finish()
    {
        const auto dataBytes = (juce::uint64) frames * frameBytes;
        if (dataBytes & 1)
            stream->writeByte (0);
        const auto riffBytes = (juce::uint64) stream->getPosition() - 8;
        const auto large = riffBytes > 0xffffffffu;

        auto ok = stream->setPosition (0);
        stream->write (large ? "RF64" : "RIFF", 4);
        stream->writeInt (large ? -1 : (int) (juce::uint32) riffBytes);
        if (large)
        {
            stream->setPosition (12);
            chunk ("ds64", 28);
            stream->writeInt64 ((juce::int64) riffBytes);
            stream->writeInt64 ((juce::int64) dataBytes);
            stream->writeInt64 (frames);
            stream->writeInt (0); // no table
        }
        if (factPosition > 0)
        {
            ok = stream->setPosition (factPosition) && ok;
            stream->writeInt (frames > 0xffffffff ? -1 : (int) (juce::uint32) frames);
        }
        ok = stream->setPosition (dataStart - 4) && ok;
        stream->writeInt (large ? -1 : (int) (juce::uint32) dataBytes);
        stream->flush();
        stream.reset();
        return ok;
    }

private:
    void chunk (const char* id, int length)
    {
        stream->write (id, 4);
        stream->writeInt (length);
    }

    bool put (int count)
    {
        frames += count;
        return stream->write (bytes.data(), bytes.size());
    }

    std::unique_ptr<juce::OutputStream> stream;
    int numChannels, bitsPerSample;
    bool floatingPoint;
    size_t frameBytes = 0;
    juce::int64 factPosition = 0, dataStart = 0, frames = 0;
    std::vector<juce::uint8> bytes;
};

AtomicAudioWriter::AtomicAudioWriter (const juce::File& file, const juce::String& formatName)
    : target (file), format (formatName.isNotEmpty() ? formatNamed (formatName) : formatForFile (file)), failed (std::make_shared<bool> (false))
{
}

AtomicAudioWriter::~AtomicAudioWriter()
{
    // Closes the temporary file before it is deleted.
    writer.reset();
    wav.reset();
}

juce::String AtomicAudioWriter::open (double sampleRate, int channels, int bits, bool integer32)
{
    if (format == nullptr)
        return "cannot write " + target.getFileName() + ": the output must be a .wav, .aif, .aiff or .flac file";

    temporary = std::make_unique<juce::TemporaryFile> (target);
    auto stream = std::make_unique<CheckedFileStream> (temporary->getFile(), failed);
    if (*failed)
        return "cannot write in " + target.getParentDirectory().getFullPathName();

    if (dynamic_cast<juce::WavAudioFormat*> (format.get()) != nullptr)
    {
        if (! format->getPossibleBitDepths().contains (bits) || sampleRate < 1.0 || sampleRate > 4.0e9)
            return "cannot write WAV at " + juce::String (sampleRate) + " Hz, " + juce::String (bits) + " bits";
        wav = std::make_unique<WavWriter> (std::move (stream), sampleRate, channels, bits, bits == 32 && ! integer32);
        floatingPoint = wav->isFloatingPoint();
    }
    else
    {
        writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bits, {}, 0));
        if (writer == nullptr)
            return "cannot write " + format->getFormatName() + " at " + juce::String (sampleRate) + " Hz, " + juce::String (bits) + " bits";
        stream.release(); // the writer owns it now
        floatingPoint = writer->isFloatingPoint();
    }

    numChannels = channels;
    bitsPerSample = bits;
    scratch.assign ((size_t) channels, {});
    return {};
}

bool AtomicAudioWriter::isFloatingPoint() const
{
    return floatingPoint;
}

bool AtomicAudioWriter::write (const juce::AudioBuffer<float>& audio, int start, int count)
{
    if ((writer == nullptr && wav == nullptr) || count <= 0)
        return writer != nullptr || wav != nullptr;

    auto ok = true;
    if (floatingPoint)
    {
        if (wav != nullptr)
        {
            std::vector<const float*> channels ((size_t) numChannels);
            for (int c = 0; c < numChannels; ++c)
                channels[(size_t) c] = audio.getReadPointer (c, start);
            ok = wav->writeFloats (channels.data(), count);
        }
        else
        {
            ok = writer->writeFromAudioSampleBuffer (audio, start, count);
        }
        if (ok)
            written += count;
        return ok && ! *failed;
    }

    std::vector<const int*> ints ((size_t) numChannels + 1, nullptr); // null-terminated, as JUCE wants
    for (size_t c = 0; c < scratch.size(); ++c)
    {
        if (scratch[c].size() < (size_t) count)
            scratch[c].resize ((size_t) count);
        floatToInt (audio.getReadPointer ((int) c, start), scratch[c].data(), count, bitsPerSample);
        ints[c] = scratch[c].data();
    }
    return writeRaw (ints.data(), count);
}

bool AtomicAudioWriter::writeRaw (const int* const* channels, int count)
{
    if ((writer == nullptr && wav == nullptr) || floatingPoint)
        return false;
    if (count <= 0)
        return true;

    bool ok;
    if (wav != nullptr)
    {
        ok = wav->writeInts (channels, count);
    }
    else
    {
        std::vector<const int*> ints ((size_t) numChannels + 1, nullptr);
        for (int c = 0; c < numChannels; ++c)
            ints[(size_t) c] = channels[c];
        ok = writer->write (ints.data(), count);
    }
    if (ok)
        written += count;
    return ok && ! *failed;
}

juce::String AtomicAudioWriter::commit (const std::function<bool()>& stillWanted)
{
    if (writer == nullptr && wav == nullptr)
        return "cannot write " + target.getFullPathName();
    // Writes the header's final lengths and closes the file.
    writer.reset();
    const auto finished = wav == nullptr || wav->finish();
    wav.reset();

    // Read back what was written before it replaces anything.
    const auto notWhole = "the output could not be written whole (is the disk full?)";
    if (*failed || ! finished)
        return notWhole;
    {
        const auto check = readerByContent (temporary->getFile());
        if (check == nullptr || check->lengthInSamples != written || (int) check->numChannels != numChannels
            || framesPresent (temporary->getFile(), *check) < written)
            return notWhole;
    }
    if (stillWanted != nullptr && ! stillWanted())
        return "stopped before " + target.getFullPathName() + " was replaced";
    if (! temporary->overwriteTargetFileWithTemporary())
        return "cannot replace " + target.getFullPathName();
    return {};
}

juce::String writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    auto format = formatForFile (file);
    if (format == nullptr)
        return "the file must be a .wav, .aif, .aiff or .flac file";

    juce::String note;
    chooseDepth (*format, 0, bits, bits, note);

    AtomicAudioWriter writer (file);
    if (auto error = writer.open (sampleRate, audio.getNumChannels(), bits); error.isNotEmpty())
        return error;
    if (! writer.write (audio, 0, audio.getNumSamples()))
        return "cannot write " + file.getFullPathName();
    return writer.commit();
}
} // namespace torka
