// Decoding an MP3 file whole with libmpg123, for the writer and encoder tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovrik::test {

// An MP3 file decoded whole with libmpg123, for checking what an encoder wrote.
struct DecodedMp3 {
    long rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples; // interleaved
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// Decodes the file; a file libmpg123 cannot open or read fails the running
// test and gives what was decoded up to there.
DecodedMp3 DecodeMp3File(const std::string& path);

// The stereo frames `ffmpeg` decodes from the file, and the duration
// `ffprobe` gives it: its end less the start it skips (the encoder's delay);
// a failed command fails the running test.
std::size_t FfmpegDecodedFrames(const std::string& path);
double FfprobeSeconds(const std::string& path);

} // namespace tovrik::test
