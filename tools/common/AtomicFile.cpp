// SPDX-License-Identifier: GPL-3.0-or-later
#include "AtomicFile.h"

namespace torka
{
// Passes writes to a file stream and gathers failures in a shared flag, which writeWhole reads
// once the stream is destroyed and before it replaces the target.
CheckedFileStream::CheckedFileStream (const juce::File& file, std::shared_ptr<bool> failedFlag)
    : stream (file), failed (std::move (failedFlag))
{
    *failed = ! stream.openedOk();
}

CheckedFileStream::~CheckedFileStream()
{
    // Buffered bytes go out here, while a failure can still reach the flag.
    flush();
}

bool CheckedFileStream::write (const void* data, size_t numBytes) { return note (stream.write (data, numBytes)); }
bool CheckedFileStream::writeRepeatedByte (juce::uint8 byte, size_t numBytes) { return note (stream.writeRepeatedByte (byte, numBytes)); }
bool CheckedFileStream::setPosition (juce::int64 position) { return note (stream.setPosition (position)); }
juce::int64 CheckedFileStream::getPosition() { return stream.getPosition(); }

void CheckedFileStream::flush()
{
    stream.flush();
    note (stream.getStatus().wasOk());
}

// The flag never returns to false here, so a later good write cannot hide an earlier short one.
bool CheckedFileStream::note (bool ok)
{
    *failed = *failed || ! ok || stream.getStatus().failed();
    return ok;
}

juce::String writeWhole (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    // Outlives the stream below, so an early return closes the file before deleting it.
    juce::TemporaryFile temporary (target);
    auto failed = std::make_shared<bool> (false);
    {
        CheckedFileStream stream (temporary.getFile(), failed);
        if (*failed)
            return "cannot write in " + target.getParentDirectory().getFullPathName();
        if (! write (stream))
            return "cannot write " + target.getFullPathName();
    }
    // Checked after the stream's scope ends, because its last flush can still fail.
    if (*failed)
        return "cannot write " + target.getFullPathName() + " whole (is the disk full?)";
    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot replace " + target.getFullPathName();
    return {};
}
} // namespace torka
