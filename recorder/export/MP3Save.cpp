#include "recorder/export/MP3Save.h"

#include "recorder/core/FileStream.h"
#include "recorder/core/InstallLayout.h"
#include "recorder/platform/SharedLibrary.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tovrik {
namespace {

constexpr const char* LibraryMissingMessage = "Lame_enc.dll did not found";
constexpr const char* EncoderLibraryName = "liblame_enc.so";
// Quality 2 in the low byte, its complement in the high byte.
constexpr std::uint16_t EncoderQualityWord = 0xFD02;

// What the encoder may ask for at most: far above LAME's 2304 values and
// 8640 bytes, far below what would exhaust memory.
constexpr std::uint32_t MaxSamplesPerChunk = 1u << 20;
constexpr std::uint32_t MaxOutputBufferSize = 16u << 20;

std::string EncoderErrorMessage(std::uint32_t code) {
    return "BE_ERR code-" + std::to_string(code);
}

// The encoder library gave a count the writer cannot trust; what() is the
// message for the user.
class EncoderFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why the sizes the encoder asked for at its start cannot be used; empty
// when they can. A chunk of no values would never move the save on.
std::string ChunkSizeProblem(std::uint32_t samplesPerChunk, std::uint32_t outputBufferSize) {
    if (samplesPerChunk == 0 || samplesPerChunk > MaxSamplesPerChunk)
        return "The MP3 encoder library asked for chunks of " + std::to_string(samplesPerChunk) +
               " values; it cannot be used.";
    if (outputBufferSize == 0 || outputBufferSize > MaxOutputBufferSize)
        return "The MP3 encoder library asked for an output buffer of " +
               std::to_string(outputBufferSize) + " bytes; it cannot be used.";
    return {};
}

// Throws when the encoder counted more output than its buffer holds: those
// bytes would come from the writer's memory. The library's own error code
// names the failure when it gave one.
void CheckOutputCount(std::uint32_t outputBytes, std::size_t bufferSize, std::uint32_t result) {
    if (outputBytes <= bufferSize)
        return;
    if (result != EncoderOk)
        throw EncoderFault(EncoderErrorMessage(result));
    throw EncoderFault("The MP3 encoder library reported " + std::to_string(outputBytes) +
                       " bytes of output for a buffer of " + std::to_string(bufferSize) +
                       " bytes; the save was stopped.");
}

std::int32_t TruthOf(bool value) {
    return value ? EncoderTrue : EncoderFalse;
}

struct EncoderEntryPoints {
    BeInitStream Init = nullptr;
    BeEncodeChunk Encode = nullptr;
    BeDeinitStream Deinit = nullptr;
    BeCloseStream Close = nullptr;
    BeInfoTag InfoTag = nullptr;
};

// The four entry points; none when the library lacks any of them.
std::optional<EncoderEntryPoints> EntryPointsOf(const SharedLibrary& library) {
    const EncoderEntryPoints entryPoints{
        library.function<BeInitStream>("beInitStream"),
        library.function<BeEncodeChunk>("beEncodeChunk"),
        library.function<BeDeinitStream>("beDeinitStream"),
        library.function<BeCloseStream>("beCloseStream"),
        library.function<BeInfoTag>("beInfoTag"),
    };
    if (!entryPoints.Init || !entryPoints.Encode || !entryPoints.Deinit || !entryPoints.Close ||
        !entryPoints.InfoTag)
        return std::nullopt;
    return entryPoints;
}

// An initialised encoder stream with its buffers; the stream is closed once
// when the session goes, on every way out.
class EncoderSession {
public:
    EncoderSession(const EncoderEntryPoints& entryPoints, EncoderHandle stream,
                   std::uint32_t samplesPerChunk, std::uint32_t outputBufferSize)
        : entryPoints_(entryPoints), stream_(stream), input_(samplesPerChunk),
          output_(outputBufferSize) {}
    ~EncoderSession() { entryPoints_.Close(stream_); }
    EncoderSession(const EncoderSession&) = delete;
    EncoderSession& operator=(const EncoderSession&) = delete;

    std::size_t chunkBytes() const { return input_.size() * 2; }

    // Reads `step` (at most chunkBytes()) into the input buffer, encodes it
    // and writes what the encoder gives back.
    void encode(const RunBytes& step, Stream& file) {
        ReadRunBytes(*step.Run, step.RunOffset, step.Bytes, input_.data());
        std::uint32_t outputBytes = 0;
        const std::uint32_t result =
            entryPoints_.Encode(stream_, static_cast<std::uint32_t>(step.Bytes / 2), input_.data(),
                                output_.data(), &outputBytes);
        CheckOutputCount(outputBytes, output_.size(), result);
        file.write(output_.data(), outputBytes);
    }

    // Flushes the encoder, writes the bytes it counted and returns its result.
    std::uint32_t flush(Stream& file) {
        std::uint32_t outputBytes = 0;
        const std::uint32_t result = entryPoints_.Deinit(stream_, output_.data(), &outputBytes);
        CheckOutputCount(outputBytes, output_.size(), result);
        if (outputBytes > 0)
            file.write(output_.data(), outputBytes);
        return result;
    }

    // Writes the info tag frame the encoder gives for the complete stream
    // over the file's first frame and returns the encoder's result. A tag
    // longer than the file would write past the audio.
    std::uint32_t writeInfoTag(Stream& file) {
        std::uint32_t outputBytes = 0;
        const std::uint32_t result = entryPoints_.InfoTag(stream_, output_.data(), &outputBytes);
        CheckOutputCount(outputBytes, std::min<std::size_t>(output_.size(), file.size()), result);
        if (result == EncoderOk && outputBytes > 0) {
            file.seek(0);
            file.write(output_.data(), outputBytes);
        }
        return result;
    }

private:
    EncoderEntryPoints entryPoints_;
    EncoderHandle stream_;
    std::vector<std::int16_t> input_;
    std::vector<std::uint8_t> output_;
};

} // namespace

EncoderConfig EncoderConfigOf(const SaveFormatSettings& format) {
    EncoderConfig config;
    std::memset(&config, 0, sizeof config);
    config.kind = EncoderConfigLame;
    config.version = EncoderConfigVersion;
    config.size = EncoderConfigSize;
    config.inputRate = 44100;
    config.outputRate = 0;
    config.mode = format.Mode;
    config.bitRate = static_cast<std::uint32_t>(format.VBR ? format.MinBitRate : format.BitRate);
    config.maxBitRate = static_cast<std::uint32_t>(format.MaxBitRate);
    config.preset = -1;
    config.mpegVersion = 1;
    config.privateBit = TruthOf(format.Private);
    config.crc = EncoderFalse;
    config.copyright = TruthOf(format.Copyright);
    config.original = TruthOf(format.Original);
    // The info tag frame: players then know the length and play it gapless.
    config.writeVbrHeader = EncoderTrue;
    config.enableVbr = TruthOf(format.VBR);
    config.vbrQuality = format.VBRQuality;
    config.noBitReservoir = EncoderTrue;
    config.quality = EncoderQualityWord;
    return config;
}

std::vector<std::string> EncoderLibraryPaths(const std::string& programPath) {
    const std::filesystem::path besideProgram =
        std::filesystem::path(programPath).parent_path() / EncoderLibraryName;
    const std::filesystem::path installed =
        std::filesystem::path(InstalledLibraryFolder(programPath)) / EncoderLibraryName;
    return {besideProgram.string(), installed.string(), EncoderLibraryName};
}

MP3Save::MP3Save(const SaveFormatSettings& format, std::vector<std::string> libraryPaths,
                 SaveProgress& progress, MessageClock clock)
    : format_(format), libraryPaths_(std::move(libraryPaths)), progress_(progress),
      clock_(std::move(clock)) {}

SaveMessage MP3Save::WriteMp3File(const SaveJob& job) {
    const SharedLibrary library(libraryPaths_);
    const std::optional<EncoderEntryPoints> entryPoints = EntryPointsOf(library);
    if (!entryPoints)
        return LibraryMissingMessage;

    const EncoderConfig config = EncoderConfigOf(format_);
    std::uint32_t samplesPerChunk = 0;
    std::uint32_t outputBufferSize = 0;
    EncoderHandle stream = nullptr;
    const std::uint32_t initResult =
        entryPoints->Init(&config, &samplesPerChunk, &outputBufferSize, &stream);
    if (initResult != EncoderOk)
        return EncoderErrorMessage(initResult);
    // The session closes the stream on every way out, refused sizes
    // included; clamped, they allocate nothing out of bounds meanwhile.
    EncoderSession encoder(*entryPoints, stream, std::min(samplesPerChunk, MaxSamplesPerChunk),
                           std::min(outputBufferSize, MaxOutputBufferSize));
    if (const std::string problem = ChunkSizeProblem(samplesPerChunk, outputBufferSize);
        !problem.empty())
        return problem;

    return WriteOutputFile(job.OutputPath, [&](Stream& file) {
        const double totalBytes = (static_cast<double>(job.SaveTo) - job.SaveFrom + 1.0) *
                                  static_cast<double>(BlockBytes);
        // Progress by time before a chunk: the bytes handed over so far out
        // of the whole range. The chunk in hand when Cancel comes is encoded.
        MessagePacer messages(clock_);
        const SaveWalk walk{
            encoder.chunkBytes(),
            1,
            [&](const RunBytes& step) {
                return static_cast<float>(static_cast<double>(step.BytesBefore) / totalBytes *
                                          100.0);
            },
            [&] { return messages.Due(); },
            [&](const RunBytes& step) { encoder.encode(step, file); },
            {},
        };
        // After Cancel the file is dropped: the encoder's remaining output is
        // not asked for, so closing the stream drops the audio it still has
        // queued instead of encoding it first.
        if (!WalkSaveRuns(job, walk, progress_))
            return WriteResult{true, std::nullopt};
        const std::uint32_t flushResult = encoder.flush(file);
        if (flushResult != EncoderOk)
            return WriteResult{false, EncoderErrorMessage(flushResult)};
        const std::uint32_t tagResult = encoder.writeInfoTag(file);
        if (tagResult != EncoderOk)
            return WriteResult{false, EncoderErrorMessage(tagResult)};
        return WriteResult{};
    });
}

} // namespace tovrik
