// A save in a process of its own, for the tests that kill it mid-save: the
// WAV, MP3, FLAC, Opus or Vorbis writer saves a raw recording, and once
// half of it is written the process says "half" on standard output and
// waits to be killed.
//
// Arguments: "wav", "mp3", "flac", "opus" or "vorbis", the raw recording, the output path, the
// encoder library (for "mp3").
#include "recorder/core/FileStream.h"
#include "recorder/export/MP3Save.h"
#include "recorder/export/OpusSave.h"
#include "recorder/export/SndfileSave.h"
#include "recorder/export/WavSave.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

using namespace tovrik;

// Stops the save for good at the first report past half of it.
class HaltAtHalf final : public SaveProgress {
public:
    void Report(float percent) override {
        if (percent < 50.0f)
            return;
        std::cout << "half" << std::endl;
        for (;;)
            ::pause();
    }
    bool Cancelled() const override { return false; }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: save_child wav|mp3|flac|opus|vorbis RAW OUTPUT ENCODER_LIBRARY\n";
        return 2;
    }
    const std::string writer = argv[1];
    FileStream source(argv[2], FileStream::Mode::Read);
    const auto blocks = static_cast<std::uint32_t>(source.size() / BlockBytes);
    const SaveJob job{1, blocks, {{&source, "Tovrik.raw", 1, blocks, 0}}, argv[3]};
    HaltAtHalf progress;
    // Every look at the clock finds a message due: each Block or chunk reports.
    std::chrono::steady_clock::time_point now;
    const MessageClock clock = [&now] { return now += MessageInterval; };
    SaveFormatSettings format;
    format.Wav = writer == "wav";
    format.MP3 = !format.Wav;
    const auto sndfile = [&](SndfileKind kind) {
        return SndfileSave(kind, format, progress, clock).WriteFile(job);
    };
    const SaveMessage message =
        writer == "wav"      ? WavSave(format, progress, clock).WriteWavFile(job)
        : writer == "flac"   ? sndfile(SndfileKind::Flac)
        : writer == "opus"   ? OpusSave(format, progress, clock).WriteFile(job)
        : writer == "vorbis" ? sndfile(SndfileKind::Vorbis)
                             : MP3Save(format, {argv[4]}, progress, clock).WriteMp3File(job);
    std::cout << "ended " << message.value_or("") << std::endl;
    return 1;
}
