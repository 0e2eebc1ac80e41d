// What the board's streaming needs of a sound file's decoder. Implemented by
// Mp3Decoder (libmpg123) and SndfileDecoder (libsndfile: FLAC, Ogg, WAV);
// used by StreamingSound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tovrik {

// Decodes one sound file incrementally into interleaved signed 16-bit
// samples at the file's rate, mono or stereo as the file is.
class SoundDecoder {
public:
    // What one read gave: the samples written (whole frames) and whether the
    // file ended with them (its end, or damage that ends it).
    struct Piece {
        std::size_t Samples = 0;
        bool Ended = false;
    };

    virtual ~SoundDecoder() = default;
    virtual long rate() const = 0;
    virtual int channels() const = 0;
    // Decodes the next samples into out, at most out.size() rounded down to
    // whole frames.
    virtual Piece read(std::span<std::int16_t> out) = 0;
};

// The decoder for the file's type, by its extension: libmpg123 for ".mp3",
// libsndfile for the others. Empty when the file is missing, not a regular
// file (never waited on), unreadable or holds no audio the decoder knows.
std::unique_ptr<SoundDecoder> OpenSoundDecoder(const std::string& path);

} // namespace tovrik
