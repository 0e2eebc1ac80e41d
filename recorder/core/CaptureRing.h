// Where a loop recording's ring stands in its capture file, kept in a small
// file beside it ("Tovrik.ring"), so that a capture file left behind by a
// crash can be put back in the order it was recorded. Written by the capture
// engine WRecord with each ring half, read when a capture file is kept.
#pragma once

#include "recorder/core/FileStream.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tovrik {

inline constexpr const char* RingFileTitle = "Tovrik.ring";

// The capture file's ring after its last write that reached the disk.
struct RingPosition {
    // The capture file this describes: a record of another file is not its.
    FileIdentity Capture;
    // The position (1-based) of the newest Block written; 0 before the first.
    std::uint32_t NewestBlock = 0;
    // The ring has been filled once: the Blocks after NewestBlock are older
    // than those up to it.
    bool Wrapped = false;
    bool operator==(const RingPosition&) const = default;
};

// Writes the record over the start of `ring` and hands it to the disk.
// Throws FileError.
void WriteRingPosition(Stream& ring, const RingPosition& position);

// The record in the file at `path`; none when there is none or it is not one.
// A link at the path is not followed.
std::optional<RingPosition> ReadRingPosition(const std::string& path);

} // namespace tovrik
