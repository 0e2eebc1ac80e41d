// Incremental decoding with libsndfile from a descriptor opened without blocking.
#include "board/SndfileDecoder.h"

#include "common/RegularFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

namespace tovrik {

std::unique_ptr<SndfileDecoder> SndfileDecoder::Open(const std::string& path) {
    const RegularFile file = OpenRegularFile(path, O_RDONLY);
    if (!file.IsOpen())
        return nullptr;
    SF_INFO info{};
    // The descriptor stays ours to close, whether libsndfile takes it or not.
    SNDFILE* sound = sf_open_fd(file.Descriptor, SFM_READ, &info, SF_FALSE);
    if (sound && (info.channels < 1 || info.channels > 2 || info.samplerate <= 0)) {
        sf_close(sound);
        sound = nullptr;
    }
    if (!sound) {
        ::close(file.Descriptor);
        return nullptr;
    }
    return std::unique_ptr<SndfileDecoder>(
        new SndfileDecoder(file.Descriptor, sound, info.samplerate, info.channels));
}

SndfileDecoder::SndfileDecoder(int descriptor, sf_private_tag* file, long rate, int channels)
    : descriptor_(descriptor), file_(file), rate_(rate), channels_(channels) {}

SndfileDecoder::~SndfileDecoder() {
    sf_close(file_);
    ::close(descriptor_);
}

SoundDecoder::Piece SndfileDecoder::read(std::span<std::int16_t> out) {
    const auto frames = static_cast<sf_count_t>(out.size() / static_cast<std::size_t>(channels_));
    const sf_count_t got = sf_readf_short(file_, out.data(), frames);
    // A short read is the end of the file or damage that ends it; what was
    // decoded before it still plays.
    return {static_cast<std::size_t>(got) * static_cast<std::size_t>(channels_), got < frames};
}

} // namespace tovrik
