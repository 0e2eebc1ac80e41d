// MP3 files for the board's tests, made with sox and lame, and their decoding.
#include "tests/board/TestMp3.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tovrik::test {

// The tone is first written by sox to a WAV file beside the target, which lame then encodes; the
// "&&" runs lame only when sox succeeded, so a failure of either gives a nonzero status.
void MakeMp3(const std::filesystem::path& path, int channels, int rate, double seconds) {
    std::filesystem::create_directories(path.parent_path());
    const std::string wav = path.string() + ".wav";
    // Each path sits in single quotes so that the shell keeps any spaces in it whole.
    const std::string command = "sox -n -r " + std::to_string(rate) + " -c " +
                                std::to_string(channels) + " -b 16 '" + wav + "' synth " +
                                std::to_string(seconds) + " sine 440 vol 0.5 && lame --quiet '" +
                                wav + "' '" + path.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::remove(wav);
}

std::vector<std::int16_t> ReadToEnd(Mp3Decoder& decoder) {
    std::vector<std::int16_t> samples;
    std::vector<std::int16_t> piece(10000);
    for (;;) {
        const auto read = decoder.read(piece);
        // Only the first read.Samples values of the piece are new; the rest still holds the
        // previous read.
        samples.insert(samples.end(), piece.begin(),
                       piece.begin() + static_cast<std::ptrdiff_t>(read.Samples));
        // The check comes after the insert, so the samples of the read that reports the end are
        // kept.
        if (read.Ended)
            return samples;
    }
}

} // namespace tovrik::test
