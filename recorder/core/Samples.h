// Reading and writing 16-bit samples in byte buffers, the per-Block extremes
// record and the one scan that finds them. Used by the analysis, the
// found-recording scan, playback, effects and the editor document.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovrik {

// A signed 16-bit little-endian value in a byte buffer: the audio samples
// and the peak cache records.
inline std::int16_t ReadSample(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

inline void WriteSample(std::uint8_t* bytes, std::int16_t sample) {
    const auto raw = static_cast<std::uint16_t>(sample);
    bytes[0] = static_cast<std::uint8_t>(raw & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(raw >> 8);
}

// The largest and smallest sample of each channel of one Block.
struct BlockExtremes {
    std::int16_t MaxLeft = 0;
    std::int16_t MinLeft = 0;
    std::int16_t MaxRight = 0;
    std::int16_t MinRight = 0;
    bool operator==(const BlockExtremes&) const = default;
};

// The extremes of one Block of interleaved stereo frames (BlockBytes bytes),
// in one pass the compiler vectorises.
BlockExtremes ScanBlockExtremes(const std::uint8_t* block);

// The extremes over `count` (at least 1) consecutive entries of a peak table,
// in one pass the compiler vectorises.
BlockExtremes ExtremesOfEntries(const BlockExtremes* entries, std::size_t count);

} // namespace tovrik
