// The WAV writer (unit WavSave): the twelve conversions, header and size
// estimate. Used by the save flow (unit progress).
#pragma once

#include "recorder/core/MessagePacer.h"
#include "recorder/core/global.h"
#include "recorder/export/SaveJob.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tovrik {

// A WAV whose estimate reaches this size is refused ("File size is more 4GB!").
inline constexpr std::uint64_t WavSizeLimit = 4294967295u;
inline constexpr std::uint32_t WavHeaderBytes = 44;

// Output bytes per input Block for the format; empty when the format is none
// of the twelve the writer converts to (44100, 22050 or 11025 Hz; 16 or 8 bit;
// stereo or mono).
std::optional<std::uint32_t> WavBlockBytesOf(const SaveFormatSettings& format);
// What the user is told about a format WavBlockBytesOf does not know.
std::string UnsupportedWavFormatMessage(const SaveFormatSettings& format);

// The size estimate the save flow checks against WavSizeLimit: whole seconds
// of the range from..to at the format's byte rate, plus the header.
std::uint64_t EstimateWavSize(const SaveFormatSettings& format, std::uint32_t from,
                              std::uint32_t to);

// The 44-byte RIFF/WAVE PCM header for the format and the count of data bytes.
std::array<std::uint8_t, WavHeaderBytes> BuildWavHeader(const SaveFormatSettings& format,
                                                        std::uint32_t dataBytes);

// Converts one Block (BlockBytes of 44100 Hz 16-bit stereo) into `out`, which
// has room for WavBlockBytesOf(format) bytes; returns the bytes written, 0 for
// a format the writer does not convert to. Frames are dropped, the right
// channel is dropped for mono and the low byte for 8 bit; nothing is averaged.
std::uint32_t ConvertBlockForWav(const SaveFormatSettings& format, const std::uint8_t* block,
                                 std::uint8_t* out);

// Writes a save job as a WAV file in a save format.
class WavSave {
public:
    // Progress is reported before a Block whenever MessageInterval has
    // passed on `clock` (and before the first), so that the progress window
    // stays alive without costing the copy its speed.
    WavSave(const SaveFormatSettings& format, SaveProgress& progress,
            MessageClock clock = &std::chrono::steady_clock::now);

    // Writes job.OutputPath from the job's runs, 64 Blocks per read and
    // write, the copy format copied file to file by the kernel where it
    // can; the file replaces what was at the name only once it is complete.
    // Cancel stops before the next Block and writes nothing more. Cancel, a
    // refused format or size, or a file that cannot be created, written,
    // read or put in place, leaves the name as it was; all but Cancel give
    // the text to show the user.
    SaveMessage WriteWavFile(const SaveJob& job);

private:
    SaveFormatSettings format_;
    SaveProgress& progress_;
    MessageClock clock_;
};

} // namespace tovrik
