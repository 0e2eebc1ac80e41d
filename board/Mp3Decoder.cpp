// Incremental MP3 decoding with libmpg123 from a descriptor opened without blocking.
#include "board/Mp3Decoder.h"

#include "common/RegularFile.h"

#include <fcntl.h>
#include <mpg123.h>
#include <unistd.h>

namespace tovrik {

namespace {

// A decoder that gives signed 16-bit samples, mono or stereo, at any rate.
mpg123_handle* NewHandle() {
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle)
        return nullptr;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(handle);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    return handle;
}

} // namespace

std::unique_ptr<Mp3Decoder> Mp3Decoder::Open(const std::string& path) {
    const RegularFile file = OpenRegularFile(path, O_RDONLY);
    if (!file.IsOpen())
        return nullptr;
    const int descriptor = file.Descriptor;
    mpg123_handle* handle = NewHandle();
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (!handle || mpg123_open_fd(handle, descriptor) != MPG123_OK ||
        mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK) {
        mpg123_delete(handle);
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<Mp3Decoder>(new Mp3Decoder(descriptor, handle, rate, channels));
}

Mp3Decoder::Mp3Decoder(int descriptor, mpg123_handle_struct* handle, long rate, int channels)
    : descriptor_(descriptor), handle_(handle), rate_(rate), channels_(channels) {}

Mp3Decoder::~Mp3Decoder() {
    // mpg123 does not close a descriptor it was given.
    mpg123_close(handle_);
    mpg123_delete(handle_);
    ::close(descriptor_);
}

SoundDecoder::Piece Mp3Decoder::read(std::span<std::int16_t> out) {
    const std::size_t wanted = out.size() - out.size() % static_cast<std::size_t>(channels_);
    std::size_t bytes = 0;
    const int result = mpg123_read(handle_, out.data(), wanted * sizeof(std::int16_t), &bytes);
    std::size_t samples = bytes / sizeof(std::int16_t);
    samples -= samples % static_cast<std::size_t>(channels_);
    // A change of format within the file keeps the first format, as a player
    // that opened the device for it must; anything else but more audio ends
    // the sound, and what was decoded before a damaged tail still plays.
    const bool ended = result != MPG123_OK && result != MPG123_NEW_FORMAT;
    return {samples, ended};
}

} // namespace tovrik
