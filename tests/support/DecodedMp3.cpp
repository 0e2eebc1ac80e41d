#include "tests/support/DecodedMp3.h"

#include <gtest/gtest.h>
#include <mpg123.h>

#include <memory>

namespace tovrik::test {

DecodedMp3 DecodeMp3File(const std::string& path) {
    DecodedMp3 decoded;
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> handle(mpg123_new(nullptr, &error),
                                                                    &mpg123_delete);
    if (!handle) {
        ADD_FAILURE() << "mpg123_new: " << mpg123_plain_strerror(error);
        return decoded;
    }
    // Signed 16-bit output at the stream's own rate and channel count.
    mpg123_param(handle.get(), MPG123_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(handle.get());
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(handle.get(), rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(handle.get(), path.c_str()) != MPG123_OK) {
        ADD_FAILURE() << "cannot open " << path << ": " << mpg123_strerror(handle.get());
        return decoded;
    }
    int encoding = 0;
    if (mpg123_getformat(handle.get(), &decoded.rate, &decoded.channels, &encoding) != MPG123_OK) {
        ADD_FAILURE() << "no MP3 stream in " << path << ": " << mpg123_strerror(handle.get());
        mpg123_close(handle.get());
        return decoded;
    }
    std::vector<unsigned char> buffer(65536);
    for (;;) {
        std::size_t done = 0;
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

} // namespace tovrik::test
