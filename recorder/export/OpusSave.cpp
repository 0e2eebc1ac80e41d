/*
 * Encodes a save job's Blocks into an Ogg Opus file with libopusenc, inside WriteOutputFile's
 * write step. Encoded bytes reach the stream through EncoderOutput's callbacks. A write failure is
 * parked there, and the fail lambda rethrows it once control is back in C++. The comments are
 * built first and handed to the encoder, which is tuned before WalkSaveBlocks feeds it one Block
 * at a time; a final drain flushes it.
 */
#include "recorder/export/OpusSave.h"

#include "recorder/export/FloatFrames.h"

#include <opus/opusenc.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrik {
namespace {

// libopusenc's output onto the temporary file. A write error is kept here
// and thrown once libopusenc has returned: an exception must not cross its
// C frames.
struct EncoderOutput {
    Stream& File;
    std::optional<FileError> Error;

    static int Write(void* user, const unsigned char* data, opus_int32 length) {
        auto& out = *static_cast<EncoderOutput*>(user);
        // After one failed write, every later call fails at once, so the first error is the one
        // kept.
        if (out.Error)
            return 1;
        try {
            out.File.write(data, static_cast<std::size_t>(length));
            return 0;
        } catch (const FileError& error) {
            out.Error = error;
            return 1;
        }
    }
    // The stream is left open here, since it came from WriteOutputFile.
    static int Close(void*) { return 0; }
};

struct CommentsCloser {
    void operator()(OggOpusComments* comments) const { ope_comments_destroy(comments); }
};
struct EncoderCloser {
    void operator()(OggOpusEnc* encoder) const { ope_encoder_destroy(encoder); }
};

} // namespace

OpusSave::OpusSave(const SaveFormatSettings& format, SaveProgress& progress, MessageClock clock)
    : format_(format), progress_(progress), clock_(std::move(clock)) {}

SaveMessage OpusSave::WriteFile(const SaveJob& job) {
    return WriteOutputFile(job.OutputPath, [&](Stream& stream) {
        EncoderOutput out{stream, std::nullopt};
        const auto fail = [&](int code) {
            // A parked write error is rethrown in preference to the library's code, which then
            // only reflects the callback's refusal.
            if (out.Error)
                throw FileError(*out.Error);
            throw FileError("Cannot write \"" + job.OutputPath + "\": " + ope_strerror(code));
        };
        // Declared before the encoder, so the comments are destroyed after it.
        const std::unique_ptr<OggOpusComments, CommentsCloser> comments(ope_comments_create());
        if (!comments)
            fail(OPE_ALLOC_FAIL);
        for (const auto& [tag, text] :
             {std::pair{"TITLE", &job.Tags.Title}, std::pair{"ENCODER", &job.Tags.Encoder},
              std::pair{"DATE", &job.Tags.RecordingDate}})
            if (!text->empty())
                if (const int code = ope_comments_add(comments.get(), tag, text->c_str());
                    code != OPE_OK)
                    fail(code);
        const OpusEncCallbacks callbacks{&EncoderOutput::Write, &EncoderOutput::Close};
        int error = OPE_OK;
        // Mapping family 0 serves mono and stereo, the one or two channels that FloatFramesOfBlock
        // produces.
        const std::unique_ptr<OggOpusEnc, EncoderCloser> encoder(ope_encoder_create_callbacks(
            &callbacks, &out, comments.get(), CaptureRate, format_.OpusChannels, 0, &error));
        if (!encoder)
            fail(error);
        // As the reference encoder does: the bit rate as the target of an
        // unconstrained variable rate (libopusenc constrains it unless
        // told), the highest complexity, and 16-bit input, so that no bits
        // go to noise below what the samples hold.
        for (const int code :
             {ope_encoder_ctl(encoder.get(), OPUS_SET_BITRATE(format_.OpusBitRate * 1000)),
              ope_encoder_ctl(encoder.get(), OPUS_SET_COMPLEXITY(10)),
              ope_encoder_ctl(encoder.get(), OPUS_SET_VBR(1)),
              ope_encoder_ctl(encoder.get(), OPUS_SET_VBR_CONSTRAINT(0)),
              ope_encoder_ctl(encoder.get(), OPUS_SET_LSB_DEPTH(16))})
            if (code != OPE_OK)
                fail(code);

        std::vector<float> frames;
        MessagePacer messages(clock_);
        const bool complete = WalkSaveBlocks(
            job, progress_, [&] { return messages.Due(); },
            [&](const std::uint8_t* block) {
                // `frames` is reused across Blocks, so its buffer is sized only once.
                FloatFramesOfBlock(block, format_.OpusChannels, frames);
                if (const int code =
                        ope_encoder_write_float(encoder.get(), frames.data(), FramesPerBlock);
                    code != OPE_OK)
                    fail(code);
            });
        // A walk that stops early returns the cancelled result without draining, so the audio
        // still queued in the encoder is dropped along with the file.
        if (!complete)
            return WriteResult{true, std::nullopt};
        // A write error during the drain is checked even when the code is OPE_OK, and fail then
        // rethrows that error rather than reporting success.
        if (const int code = ope_encoder_drain(encoder.get()); code != OPE_OK || out.Error)
            fail(code);
        return WriteResult{};
    });
}

} // namespace tovrik
