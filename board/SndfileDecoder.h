// FLAC, Ogg Vorbis, Ogg Opus and WAV files decoded piece by piece with
// libsndfile, opened without blocking. Used by StreamingSound.
#pragma once

#include "board/SoundDecoder.h"

struct sf_private_tag;

namespace tovrik {

// Decodes a file libsndfile reads, at its own rate and channel count. Only
// libsndfile's own buffering is held, whatever the file's length.
class SndfileDecoder final : public SoundDecoder {
public:
    // Opens the file at path (UTF-8). Empty when it is missing, not a
    // regular file (a FIFO, a device, a folder: never waited on),
    // unreadable, holds no audio libsndfile reads, or has more than two
    // channels.
    static std::unique_ptr<SndfileDecoder> Open(const std::string& path);

    ~SndfileDecoder() override;
    SndfileDecoder(const SndfileDecoder&) = delete;
    SndfileDecoder& operator=(const SndfileDecoder&) = delete;

    long rate() const override { return rate_; }
    int channels() const override { return channels_; }
    Piece read(std::span<std::int16_t> out) override;

private:
    SndfileDecoder(int descriptor, sf_private_tag* file, long rate, int channels);

    int descriptor_;
    sf_private_tag* file_;
    long rate_;
    int channels_;
};

} // namespace tovrik
