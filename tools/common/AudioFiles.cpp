#include "AudioFiles.h"
#include "AtomicFile.h"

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

    void registerFormats (juce::AudioFormatManager& formats)
    {
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        formats.registerFormat (new juce::FlacAudioFormat(), false);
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

    juce::AudioFormatManager formats;
    registerFormats (formats);
    reader.reset (formats.createReaderFor (file));
    if (reader == nullptr)
        return "cannot read " + file.getFullPathName() + ": " + describeUnreadable (file);

    const auto channels = (int) reader->numChannels;
    if (channels < 1 || channels > 2)
        return file.getFileName() + " has " + juce::String (channels) + " channels; TORKA processes mono or stereo";
    if (reader->sampleRate <= 0.0)
        return file.getFileName() + " has no sample rate";

    numSamples = reader->lengthInSamples > 0 ? juce::jmin (reader->lengthInSamples, framesPresent (file, *reader)) : 0;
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

AtomicAudioWriter::AtomicAudioWriter (const juce::File& file)
    : target (file), format (formatForFile (file)), failed (std::make_shared<bool> (false))
{
}

AtomicAudioWriter::~AtomicAudioWriter()
{
    writer.reset(); // closes the temporary file before it is deleted
}

juce::String AtomicAudioWriter::open (double sampleRate, int channels, int bits)
{
    if (format == nullptr)
        return "cannot write " + target.getFileName() + ": the output must be a .wav, .aif, .aiff or .flac file";

    temporary = std::make_unique<juce::TemporaryFile> (target);
    auto stream = std::make_unique<CheckedFileStream> (temporary->getFile(), failed);
    if (*failed)
        return "cannot write in " + target.getParentDirectory().getFullPathName();

    writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bits, {}, 0));
    if (writer == nullptr)
        return "cannot write " + format->getFormatName() + " at " + juce::String (sampleRate) + " Hz, " + juce::String (bits) + " bits";
    stream.release(); // the writer owns it now

    numChannels = channels;
    bitsPerSample = bits;
    scratch.assign ((size_t) channels, {});
    return {};
}

bool AtomicAudioWriter::isFloatingPoint() const
{
    return writer != nullptr && writer->isFloatingPoint();
}

bool AtomicAudioWriter::write (const juce::AudioBuffer<float>& audio, int start, int count)
{
    if (writer == nullptr || count <= 0)
        return writer != nullptr;

    auto ok = true;
    if (writer->isFloatingPoint())
    {
        ok = writer->writeFromAudioSampleBuffer (audio, start, count);
    }
    else
    {
        std::vector<const int*> ints ((size_t) numChannels + 1, nullptr); // null-terminated, as JUCE wants
        for (size_t c = 0; c < scratch.size(); ++c)
        {
            if (scratch[c].size() < (size_t) count)
                scratch[c].resize ((size_t) count);
            floatToInt (audio.getReadPointer ((int) c, start), scratch[c].data(), count, bitsPerSample);
            ints[c] = scratch[c].data();
        }
        ok = writer->write (ints.data(), count);
    }

    if (ok)
        written += count;
    return ok && ! *failed;
}

juce::String AtomicAudioWriter::commit()
{
    if (writer == nullptr)
        return "cannot write " + target.getFullPathName();
    writer.reset(); // writes the header's final lengths and closes the file

    // Read back what was written before it replaces anything.
    const auto notWhole = "the output could not be written whole (is the disk full?)";
    if (*failed)
        return notWhole;
    {
        juce::AudioFormatManager formats;
        registerFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> check (formats.createReaderFor (temporary->getFile()));
        if (check == nullptr || check->lengthInSamples != written || (int) check->numChannels != numChannels
            || framesPresent (temporary->getFile(), *check) < written)
            return notWhole;
    }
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
