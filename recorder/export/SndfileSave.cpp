/*
 * Writes FLAC and Ogg Vorbis through libsndfile, with the output Stream behind libsndfile's
 * virtual I/O. WriteFile first checks a FLAC format against the WAV conversion table. It then
 * opens the encoder, sets the tags and the compression level, and walks the job's Blocks through
 * BlockEncoder. Closing the handle flushes the encoder. VirtualOutput keeps any Stream error
 * raised inside libsndfile's callbacks, and WriteFile throws it once control is back in C++
 * frames.
 */
#include "recorder/export/SndfileSave.h"

#include "recorder/export/FloatFrames.h"
#include "recorder/export/WavSave.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrik {
namespace {

// libsndfile's I/O on the temporary output file. A write error is kept here
// and thrown once libsndfile has returned: an exception must not cross its
// C frames.
struct VirtualOutput {
    Stream& File;
    // Seek and Read overwrite this; once it holds an error, Write refuses all further bytes.
    std::optional<FileError> Error;

    static VirtualOutput& Of(void* user) { return *static_cast<VirtualOutput*>(user); }
    static sf_count_t Length(void* user) { return Of(user).File.size(); }
    // SEEK_SET starts from 0. For example, at position 100, SEEK_CUR with offset -20 seeks to 80
    // and returns 80; a failed seek returns -1.
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        VirtualOutput& out = Of(user);
        const sf_count_t base = whence == SEEK_CUR   ? out.File.position()
                                : whence == SEEK_END ? out.File.size()
                                                     : 0;
        try {
            out.File.seek(base + offset);
        } catch (const FileError& error) {
            out.Error = error;
            return -1;
        }
        return out.File.position();
    }
    static sf_count_t Read(void* data, sf_count_t count, void* user) {
        VirtualOutput& out = Of(user);
        try {
            return static_cast<sf_count_t>(out.File.read(data, static_cast<std::size_t>(count)));
        } catch (const FileError& error) {
            out.Error = error;
            return 0;
        }
    }
    // A failure returns 0 rather than a partial count, so libsndfile sees a short write.
    static sf_count_t Write(const void* data, sf_count_t count, void* user) {
        VirtualOutput& out = Of(user);
        if (out.Error)
            return 0;
        try {
            out.File.write(data, static_cast<std::size_t>(count));
            return count;
        } catch (const FileError& error) {
            out.Error = error;
            return 0;
        }
    }
    static sf_count_t Tell(void* user) { return Of(user).File.position(); }
};

// The member order follows SF_VIRTUAL_IO: length, seek, read, write, tell.
SF_VIRTUAL_IO VirtualIo() {
    return {&VirtualOutput::Length, &VirtualOutput::Seek, &VirtualOutput::Read,
            &VirtualOutput::Write, &VirtualOutput::Tell};
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// Vorbis ignores Bits; for FLAC, 8 selects signed 8-bit PCM and every other value selects 16-bit.
int SndfileFormatOf(SndfileKind kind, const SndfileOutput& output) {
    if (kind == SndfileKind::Vorbis)
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    return SF_FORMAT_FLAC | (output.Bits == 8 ? SF_FORMAT_PCM_S8 : SF_FORMAT_PCM_16);
}

// libsndfile takes one compression level 0..1 for both codecs: the FLAC
// level over 8; for Vorbis 1 - quality / 10, where it stops at quality 0.
double CompressionLevelOf(SndfileKind kind, const SaveFormatSettings& format) {
    // For example, Vorbis quality 3 gives 0.7, quality 10 gives 0, and a negative quality clamps
    // to 1; FLAC level 5 gives 0.625.
    if (kind == SndfileKind::Vorbis)
        return std::clamp(1.0 - format.VorbisQuality / 10.0, 0.0, 1.0);
    return format.FlacLevel / 8.0;
}

// Turns Blocks into the frames the encoder takes: FLAC through the WAV
// conversion as 16-bit values, Vorbis as floats of the mean or both
// channels.
class BlockEncoder {
public:
    // wavFormat_ carries the output's rate, bits and channels, so ConvertBlockForWav picks the
    // same table row the WAV writer would.
    BlockEncoder(SndfileKind kind, const SndfileOutput& output, SNDFILE* file)
        : kind_(kind), output_(output), file_(file) {
        wavFormat_.SamplePerSecond = output.Rate;
        wavFormat_.BitPerSample = output.Bits;
        wavFormat_.Channels = output.Channels;
    }

    // Encodes one Block; false when libsndfile took less than all of it.
    bool Encode(const std::uint8_t* block) {
        if (kind_ == SndfileKind::Flac)
            return EncodeFlac(block);
        FloatFramesOfBlock(block, output_.Channels, floats_);
        // A Block succeeds only when libsndfile accepts every one of its FramesPerBlock frames.
        return sf_writef_float(file_, floats_.data(), FramesPerBlock) == FramesPerBlock;
    }

private:
    bool EncodeFlac(const std::uint8_t* block) {
        converted_.resize(BlockBytes);
        const std::uint32_t bytes = ConvertBlockForWav(wavFormat_, block, converted_.data());
        // Stereo 16-bit gives 4 bytes per frame; values counts samples, for example bytes / 2 at
        // 16 bit.
        const std::uint32_t frameBytes = output_.Channels * output_.Bits / 8u;
        const std::uint32_t values = bytes / (output_.Bits / 8u);
        shorts_.resize(values);
        if (output_.Bits == 16) {
            std::memcpy(shorts_.data(), converted_.data(), bytes);
        } else {
            // Unsigned 8 bit around 128 back to its signed high byte, which
            // libsndfile stores unchanged as 8 bit.
            for (std::uint32_t i = 0; i < values; ++i)
                shorts_[i] = static_cast<std::int16_t>((converted_[i] - 128) * 256);
        }
        // For example, 22050 Hz mono 8-bit converts 2205 bytes into 2205 frames.
        const sf_count_t frames = bytes / frameBytes;
        return sf_writef_short(file_, shorts_.data(), frames) == frames;
    }

    SndfileKind kind_;
    SndfileOutput output_;
    SNDFILE* file_;
    SaveFormatSettings wavFormat_;
    std::vector<std::uint8_t> converted_;
    std::vector<std::int16_t> shorts_;
    std::vector<float> floats_;
};

} // namespace

// Vorbis always uses CaptureRate and 16 bits, taking only the channel count from the settings.
SndfileOutput SndfileOutputOf(SndfileKind kind, const SaveFormatSettings& format) {
    if (kind == SndfileKind::Vorbis)
        return {CaptureRate, format.VorbisChannels, 16};
    return {format.FlacSamplePerSecond, format.FlacChannels, format.FlacBitPerSample};
}

SndfileSave::SndfileSave(SndfileKind kind, const SaveFormatSettings& format, SaveProgress& progress,
                         MessageClock clock)
    : kind_(kind), format_(format), progress_(progress), clock_(std::move(clock)) {}

SaveMessage SndfileSave::WriteFile(const SaveJob& job) {
    const SndfileOutput output = SndfileOutputOf(kind_, format_);
    // The check runs before any output is opened, so an unsupported FLAC format returns its
    // message and leaves the name untouched.
    if (kind_ == SndfileKind::Flac) {
        SaveFormatSettings wav;
        wav.SamplePerSecond = output.Rate;
        wav.BitPerSample = output.Bits;
        wav.Channels = output.Channels;
        if (!WavBlockBytesOf(wav))
            return "Cannot save a FLAC file of " + std::to_string(output.Rate) + " Hz, " +
                   std::to_string(output.Bits) + " bit, " + std::to_string(output.Channels) +
                   " channels: choose 44100, 22050 or 11025 Hz, 16 or 8 bit, stereo or mono in "
                   "the save settings.";
    }

    return WriteOutputFile(job.OutputPath, [&](Stream& stream) {
        // libsndfile holds a pointer to out. file is declared after it, so the handle is destroyed
        // before out.
        VirtualOutput out{stream, std::nullopt};
        SF_VIRTUAL_IO io = VirtualIo();
        SF_INFO info{};
        info.samplerate = static_cast<int>(output.Rate);
        info.channels = output.Channels;
        info.format = SndfileFormatOf(kind_, output);
        SndfileHandle file(sf_open_virtual(&io, SFM_WRITE, &info, &out));
        // A kept Stream error takes precedence over libsndfile's text; with nullptr, sf_strerror
        // reports the last failed open.
        const auto fail = [&](SNDFILE* failed) {
            if (out.Error)
                throw FileError(*out.Error);
            throw FileError("Cannot write \"" + job.OutputPath + "\": " + sf_strerror(failed));
        };
        if (!file)
            fail(nullptr);
        // Vorbis comments in both formats, set before the first samples.
        for (const auto& [kind, text] : {std::pair{SF_STR_TITLE, &job.Tags.Title},
                                         std::pair{SF_STR_SOFTWARE, &job.Tags.Encoder},
                                         std::pair{SF_STR_DATE, &job.Tags.RecordingDate}})
            if (!text->empty() && sf_set_string(file.get(), kind, text->c_str()) != 0)
                fail(file.get());
        double level = CompressionLevelOf(kind_, format_);
        sf_command(file.get(), SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);

        BlockEncoder encoder(kind_, output, file.get());
        MessagePacer messages(clock_);
        // The walk returns false when it stops early. The handle is then closed by SndfileHandle
        // on return, without the error check below.
        const bool complete = WalkSaveBlocks(
            job, progress_, [&] { return messages.Due(); },
            [&](const std::uint8_t* block) {
                if (!encoder.Encode(block))
                    fail(file.get());
            });
        if (!complete)
            return WriteResult{true, std::nullopt};
        // Closing writes the last frames and, for FLAC, the stream's header.
        if (const int closed = sf_close(file.release()); closed != 0 || out.Error) {
            if (out.Error)
                throw FileError(*out.Error);
            throw FileError("Cannot write \"" + job.OutputPath + "\": " + sf_error_number(closed));
        }
        return WriteResult{};
    });
}

} // namespace tovrik
