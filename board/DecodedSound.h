// Decoding a whole MP3 file into memory with libmpg123. Used by the board's
// PortAudio media player.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrik {

// A whole sound in memory: interleaved signed 16-bit samples at the file's rate.
struct DecodedSound {
    long rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;

    std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

// Decodes the MP3 file at path (UTF-8) completely, keeping its rate and its
// channel count (mono or stereo). Empty when the file is missing or holds no
// decodable audio.
std::optional<DecodedSound> DecodeMp3File(const std::string& path);

} // namespace tovrik
