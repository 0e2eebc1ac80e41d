// The length of an MPEG-1 layer III frame from its header. Used by the
// segmented encoder and the info tag.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovrik {

// The length in bytes of the MPEG-1 layer III frame whose header starts at
// `header`, or 0 when the four bytes are no such header.
inline std::size_t Mpeg1LayerIIIFrameLength(const std::uint8_t* header) {
    static constexpr int Kbps[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                     112, 128, 160, 192, 224, 256, 320, 0};
    static constexpr int Rates[4] = {44100, 48000, 32000, 0};
    const bool sync = header[0] == 0xFF && (header[1] & 0xFE) == 0xFA; // MPEG-1, layer III
    const int kbps = Kbps[header[2] >> 4];
    const int rate = Rates[(header[2] >> 2) & 3];
    if (!sync || kbps == 0 || rate == 0)
        return 0;
    const int padding = (header[2] >> 1) & 1;
    return static_cast<std::size_t>(144 * kbps * 1000 / rate + padding);
}

} // namespace tovrik
