// The MP3 writer (unit MP3Save) over the encoder library loaded per save. Used
// by the save flow (unit progress).
#pragma once

#include "lame_enc/EncoderApi.h"
#include "recorder/core/MessagePacer.h"
#include "recorder/core/global.h"
#include "recorder/export/SaveJob.h"

#include <string>
#include <vector>

namespace tovrik {

// The encoder's configuration record for the save format: the LAME record
// with the format's mode, bit rates, VBR settings and header bits.
EncoderConfig EncoderConfigOf(const SaveFormatSettings& format);

// Where the encoder library is looked for: liblame_enc.so beside the
// program (the build folder, a copied program), then in the program's
// installed library folder, then the bare name (the system's library path).
std::vector<std::string> EncoderLibraryPaths(const std::string& programPath);

// The MP3 writer: streams a save's runs through the encoder library, which
// it loads for each save and releases afterwards.
class MP3Save {
public:
    // Progress is reported before a chunk whenever MessageInterval has
    // passed on `clock` (and before the first), so that the progress window
    // stays alive while the chunks go by at the encoder's pace.
    MP3Save(const SaveFormatSettings& format, std::vector<std::string> libraryPaths,
            SaveProgress& progress, MessageClock clock = &std::chrono::steady_clock::now);

    // Encodes job.OutputPath from the job's runs, chunk by chunk as the
    // encoder asks, never a chunk across two runs; progress follows the
    // bytes handed over. The file is put at its name only once the encoder
    // has flushed it whole: Cancel (after the current chunk, no message)
    // and every failure leave what was at the name as it was. Returns what
    // the user is to be told: a missing library, an encoder error code, or
    // a file error.
    SaveMessage WriteMp3File(const SaveJob& job);

private:
    SaveFormatSettings format_;
    std::vector<std::string> libraryPaths_;
    SaveProgress& progress_;
    MessageClock clock_;
};

} // namespace tovrik
