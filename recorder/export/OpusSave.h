// The Ogg Opus writer, through libopusenc. Used by the save flow beside the
// other writers.
#pragma once

#include "recorder/core/MessagePacer.h"
#include "recorder/core/global.h"
#include "recorder/export/SaveJob.h"

namespace tovrik {

// Writes a save job as Ogg Opus at the format's bit rate (variable around
// it) and channels; mono is the mean of both channels. The encoder
// resamples the 44100 Hz audio to Opus's 48000 Hz and names 44100 Hz as
// the original rate, so that decoders give it back at that rate.
class OpusSave {
public:
    OpusSave(const SaveFormatSettings& format, SaveProgress& progress,
             MessageClock clock = &std::chrono::steady_clock::now);

    // Writes job.OutputPath from the job's runs; the file replaces what was
    // at the name only once it is complete. Cancel stops before the next
    // Block and, like every failure, leaves the name as it was; a failure
    // gives the text to show the user.
    SaveMessage WriteFile(const SaveJob& job);

private:
    SaveFormatSettings format_;
    SaveProgress& progress_;
    MessageClock clock_;
};

} // namespace tovrik
