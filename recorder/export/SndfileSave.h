// The FLAC and Ogg Vorbis writer, through libsndfile. Used by the save flow
// beside the WAV, MP3 and Opus writers.
#pragma once

#include "recorder/core/MessagePacer.h"
#include "recorder/core/global.h"
#include "recorder/export/SaveJob.h"

#include <cstdint>

namespace tovrik {

// The formats libsndfile writes for the save flow.
enum class SndfileKind { Flac, Vorbis };

// The output of a kind: its sample rate, channels and, for FLAC, bits.
struct SndfileOutput {
    std::uint32_t Rate = 44100;
    std::uint16_t Channels = 2;
    std::uint16_t Bits = 16;
};
SndfileOutput SndfileOutputOf(SndfileKind kind, const SaveFormatSettings& format);

// Writes a save job as FLAC or Ogg Vorbis in a save format. FLAC converts
// exactly as the WAV writer does (frames, right channel and low byte
// dropped), so that it decodes to the same samples; Vorbis is 44100 Hz,
// mono the mean of both channels.
class SndfileSave {
public:
    SndfileSave(SndfileKind kind, const SaveFormatSettings& format, SaveProgress& progress,
                MessageClock clock = &std::chrono::steady_clock::now);

    // Writes job.OutputPath from the job's runs; the file replaces what was
    // at the name only once it is complete. Cancel stops before the next
    // Block and, like every failure, leaves the name as it was; a failure
    // gives the text to show the user.
    SaveMessage WriteFile(const SaveJob& job);

private:
    SndfileKind kind_;
    SaveFormatSettings format_;
    SaveProgress& progress_;
    MessageClock clock_;
};

} // namespace tovrik
