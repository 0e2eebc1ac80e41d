// The decoding thread of a playing sound and the ring it fills.
#include "board/StreamingSound.h"

#include "board/Mp3Decoder.h"
#include "board/SndfileDecoder.h"

#include <algorithm>
#include <cctype>

namespace tovrik {

namespace {

// One piece is at most a few MP3 frames; the ring takes several.
constexpr std::size_t PieceFrames = 4096;
// A file whose first pieces give no audio is not a sound the board can play.
constexpr int MaxOpeningPieces = 16;

bool HasMp3Extension(const std::string& path) {
    if (path.size() < 4)
        return false;
    std::string extension = path.substr(path.size() - 4);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".mp3";
}

} // namespace

std::unique_ptr<SoundDecoder> OpenSoundDecoder(const std::string& path) {
    if (HasMp3Extension(path))
        return Mp3Decoder::Open(path);
    return SndfileDecoder::Open(path);
}

std::unique_ptr<StreamingSound> StreamingSound::Open(const std::string& path,
                                                     std::size_t ringFrames) {
    auto decoder = OpenSoundDecoder(path);
    if (!decoder)
        return nullptr;
    std::unique_ptr<StreamingSound> sound(new StreamingSound(std::move(decoder), ringFrames));
    // The first 100 ms are decoded here: they prove that the file holds audio
    // (one that gives none is refused before anything plays) and they are
    // ready for the first output block.
    const std::size_t openingSamples =
        static_cast<std::size_t>(sound->rate_ / 10) * static_cast<std::size_t>(sound->channels_);
    bool more = true;
    for (int piece = 0;
         more && piece < MaxOpeningPieces && sound->ring_.writtenTotal() < openingSamples &&
         sound->ring_.writable() >= sound->piece_.size();
         ++piece)
        more = sound->DecodeNextPiece({});
    if (sound->ring_.writtenTotal() == 0)
        return nullptr;
    if (more)
        sound->thread_ =
            std::jthread([raw = sound.get()](std::stop_token stop) { raw->DecodeUntilEnd(stop); });
    return sound;
}

StreamingSound::StreamingSound(std::unique_ptr<SoundDecoder> decoder, std::size_t ringFrames)
    : decoder_(std::move(decoder)), rate_(decoder_->rate()), channels_(decoder_->channels()),
      ring_(ringFrames * static_cast<std::size_t>(channels_)),
      piece_(std::min(PieceFrames, ringFrames) * static_cast<std::size_t>(channels_)) {}

StreamingSound::~StreamingSound() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

bool StreamingSound::DecodeNextPiece(std::stop_token stop) {
    const auto piece = decoder_->read(piece_);
    const std::span<const std::int16_t> samples(piece_.data(), piece.Samples);
    std::unique_lock lock(waitMutex_);
    // The audio callback never signals (it must not block); the thread looks
    // again after a while, and a stop wakes it at once.
    while (!ring_.write(samples)) {
        wakeUp_.wait_for(lock, stop, RefillPeriod, [] { return false; });
        if (stop.stop_requested())
            return false;
    }
    if (piece.Ended)
        ring_.finishWriting();
    return !piece.Ended;
}

void StreamingSound::DecodeUntilEnd(std::stop_token stop) {
    while (!stop.stop_requested() && DecodeNextPiece(stop)) {
    }
}

} // namespace tovrik
