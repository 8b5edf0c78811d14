// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the LV2 does when a host does not offer a feature that JUCE's client relies on
// (patches/juce/0006-*.patch). Compiled only into the LV2, inside JUCE's client.

#include <lv2/urid/urid.h>

#include <mutex>
#include <string>
#include <vector>

namespace hoa::lv2
{
// The block size prepared for when the host promises no maximum (no bufsz:maxBlockLength
// option): run() hands longer blocks to the processor in pieces of this size.
inline constexpr int blockLengthWithoutBound = 4096;

// For a host without urid:map (lv2apply offers no features at all): one map for the
// whole process, as a host's would be. URIs are mapped when an instance is made and when
// a state is saved or restored, never in run(), so its lock is not the audio thread's.
inline const LV2_URID_Map& mapOfOurOwn()
{
    struct Table
    {
        std::mutex lock;
        std::vector<std::string> uris;

        static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
        {
            if (uri == nullptr)
                return 0;
            auto& table = *static_cast<Table*> (handle);
            const std::scoped_lock hold (table.lock);
            for (size_t i = 0; i < table.uris.size(); ++i)
                if (table.uris[i] == uri)
                    return (LV2_URID) (i + 1);
            table.uris.emplace_back (uri);
            return (LV2_URID) table.uris.size();
        }
    };

    static Table table;
    static const LV2_URID_Map feature { &table, &Table::map };
    return feature;
}
} // namespace hoa::lv2
