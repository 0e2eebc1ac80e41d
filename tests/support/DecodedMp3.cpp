/*
 * Decodes an MP3 file with libmpg123 into interleaved 16-bit samples, and runs ffmpeg and ffprobe
 * through the shell so tests can compare frame counts and durations. Each failure is reported with
 * ADD_FAILURE and yields what was decoded so far, or 0, so the test carries on.
 */
#include "tests/support/DecodedMp3.h"

#include <gtest/gtest.h>
#include <mpg123.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tovrik::test {

DecodedMp3 DecodeMp3File(const std::string& path) {
    DecodedMp3 decoded;
    int error = MPG123_OK;
    // The deleter frees the handle on every return path.
    std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> handle(mpg123_new(nullptr, &error),
                                                                    &mpg123_delete);
    if (!handle) {
        ADD_FAILURE() << "mpg123_new: " << mpg123_plain_strerror(error);
        return decoded;
    }
    // Signed 16-bit output at the stream's own rate and channel count, the
    // encoder's delay and padding cut off as an info tag gives them.
    mpg123_param(handle.get(), MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // All accepted output formats are cleared first. The loop then allows only signed 16-bit
    // samples, mono or stereo, at the listed rates.
    mpg123_format_none(handle.get());
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(handle.get(), rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(handle.get(), path.c_str()) != MPG123_OK) {
        ADD_FAILURE() << "cannot open " << path << ": " << mpg123_strerror(handle.get());
        return decoded;
    }
    int encoding = 0;
    // The rate and channel count are written straight into the result.
    if (mpg123_getformat(handle.get(), &decoded.rate, &decoded.channels, &encoding) != MPG123_OK) {
        ADD_FAILURE() << "no MP3 stream in " << path << ": " << mpg123_strerror(handle.get());
        mpg123_close(handle.get());
        return decoded;
    }
    std::vector<unsigned char> buffer(65536);
    for (;;) {
        std::size_t done = 0;
        // done counts bytes, so done / 2 samples are kept. They are appended even when the result
        // is MPG123_DONE or an error, so the last decoded bytes are not lost.
        const int result = mpg123_read(handle.get(), buffer.data(), buffer.size(), &done);
        const auto* samples = reinterpret_cast<const std::int16_t*>(buffer.data());
        decoded.samples.insert(decoded.samples.end(), samples, samples + done / 2);
        if (result == MPG123_DONE)
            break;
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            ADD_FAILURE() << "decoding " << path << ": " << mpg123_strerror(handle.get());
            break;
        }
    }
    mpg123_close(handle.get());
    return decoded;
}

namespace {

// The standard output of a command run through the shell, and whether it
// ran and exited with 0.
bool CommandOutput(const std::string& command, std::string& output) {
    // The pclose deleter covers early returns. The release below makes pclose run exactly once and
    // yields its exit status.
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe)
        return false;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
        output.append(buffer, got);
    return pclose(pipe.release()) == 0;
}

std::string Quoted(const std::string& path) {
    std::string quoted = "'";
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

std::size_t FfmpegDecodedFrames(const std::string& path) {
    std::string samples;
    // ffmpeg writes raw stereo s16le to standard output, 4 bytes per frame, hence the division by
    // 4.
    if (!CommandOutput("ffmpeg -nostdin -v error -i " + Quoted(path) + " -f s16le -ac 2 -",
                       samples)) {
        ADD_FAILURE() << "ffmpeg could not decode " << path;
        return 0;
    }
    return samples.size() / 4;
}

double FfprobeSeconds(const std::string& path) {
    std::string text;
    if (!CommandOutput("ffprobe -v error -select_streams a:0 -show_entries "
                       "format=duration:stream=start_time -of default=noprint_wrappers=1 " +
                           Quoted(path),
                       text)) {
        ADD_FAILURE() << "ffprobe could not read " << path;
        return 0;
    }
    // Finds "key=" in ffprobe's output and parses the number after it. A missing key gives 0. For
    // example, duration=2.5 and start_time=0.025 give 2.475.
    const auto value = [&](const std::string& key) {
        const std::size_t at = text.find(key + "=");
        return at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + key.size() + 1);
    };
    return value("duration") - value("start_time");
}

} // namespace tovrik::test
