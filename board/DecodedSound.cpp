/*
 * Decodes a whole MP3 file into memory through a libmpg123 handle that the unique_ptr deletes on
 * every return. The output is fixed to signed 16-bit mono or stereo, and the samples keep the
 * format read just after opening.
 */
#include "board/DecodedSound.h"

#include <array>
#include <memory>

#include <mpg123.h>

namespace tovrik {

namespace {

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const { mpg123_delete(handle); }
};
using Mpg123Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

} // namespace

std::optional<DecodedSound> DecodeMp3File(const std::string& path) {
    int error = MPG123_OK;
    Mpg123Handle handle(mpg123_new(nullptr, &error));
    if (!handle)
        return std::nullopt;
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    if (mpg123_open_fixed(handle.get(), path.c_str(), MPG123_MONO | MPG123_STEREO,
                          MPG123_ENC_SIGNED_16) != MPG123_OK)
        return std::nullopt;

    DecodedSound sound;
    int encoding = 0;
    if (mpg123_getformat(handle.get(), &sound.rate, &sound.channels, &encoding) != MPG123_OK)
        return std::nullopt;

    std::array<std::int16_t, 8192> chunk{};
    for (;;) {
        std::size_t bytes = 0;
        const int result = mpg123_read(handle.get(), chunk.data(), sizeof chunk, &bytes);
        // Only the bytes this read produced are appended, so a short last read adds no stale
        // samples left from the previous chunk.
        sound.samples.insert(sound.samples.end(), chunk.begin(),
                             chunk.begin() + bytes / sizeof(std::int16_t));
        // A damaged tail ends the sound: what was decoded before it still plays.
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
            break;
    }
    // This drops a trailing partial frame. With two channels, 8193 samples become 8192.
    sound.samples.resize(sound.frames() * sound.channels);
    if (sound.samples.empty())
        return std::nullopt;
    return sound;
}

} // namespace tovrik
