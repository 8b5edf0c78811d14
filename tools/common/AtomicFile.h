// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Files written whole or not at all: the content goes to a temporary file beside the
// target, which replaces the target only once every write has gone through. A failed
// or interrupted write leaves the target as it was and no temporary file behind.
namespace torka
{
// A file stream that remembers whether any write fell short. JUCE's audio writers ignore
// the results of the writes they make, and a short write (a full disk, a file size limit)
// sets no error status; this stream catches it for them.
class CheckedFileStream : public juce::OutputStream
{
public:
    // failed turns true when the file cannot be opened or any write falls short; it is
    // shared so that whoever hands the stream to a writer can still read it afterwards.
    CheckedFileStream (const juce::File&, std::shared_ptr<bool> failed);
    ~CheckedFileStream() override;

    bool write (const void* data, size_t numBytes) override;
    bool writeRepeatedByte (juce::uint8 byte, size_t numBytes) override;
    bool setPosition (juce::int64 position) override;
    juce::int64 getPosition() override;
    void flush() override;

private:
    bool note (bool ok);

    juce::FileOutputStream stream;
    std::shared_ptr<bool> failed;
};

// Writes target through a temporary file: write gets the stream and returns false to
// give up. Returns an error message, or an empty string once target holds the result.
juce::String writeWhole (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write);
} // namespace torka
