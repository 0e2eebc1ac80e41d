// MP3 files for the board's tests, made with sox and lame, and their
// decoding. Used by the board's playback tests.
#pragma once

#include "board/Mp3Decoder.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tovrik::test {

// Encodes a sine tone of 440 Hz at half scale into an MP3 file at path
// (folders created); fails the running test when sox or lame fails.
void MakeMp3(const std::filesystem::path& path, int channels, int rate, double seconds);

// Everything the decoder gives from where it stands to the end of the file,
// read on the calling thread.
std::vector<std::int16_t> ReadToEnd(Mp3Decoder& decoder);

} // namespace tovrik::test
