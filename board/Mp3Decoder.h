// An MP3 file decoded piece by piece with libmpg123, opened without blocking.
// Used by StreamingSound.
#pragma once

#include "board/SoundDecoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct mpg123_handle_struct;

namespace tovrik {

// Decodes one MP3 file incrementally into interleaved signed 16-bit samples at
// the file's rate, mono or stereo as the file is. Nothing but libmpg123's own
// few frames of buffering is held, whatever the file's length.
class Mp3Decoder final : public SoundDecoder {
public:
    // Opens the file at path (UTF-8) and reads its format from its first
    // frames. Empty when it is missing, not a regular file (a FIFO, a device,
    // a folder: these are never waited on), unreadable or holds no MP3 audio.
    static std::unique_ptr<Mp3Decoder> Open(const std::string& path);

    ~Mp3Decoder() override;
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    long rate() const override { return rate_; }
    int channels() const override { return channels_; }
    Piece read(std::span<std::int16_t> out) override;

private:
    Mp3Decoder(int descriptor, mpg123_handle_struct* handle, long rate, int channels);

    int descriptor_;
    mpg123_handle_struct* handle_;
    long rate_;
    int channels_;
};

} // namespace tovrik
