#include "recorder/export/WavSave.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tovrik {
namespace {

// Converts the frames 0, Step, 2 x Step, ... (Frames of them) of one Block.
template <std::uint32_t Step, std::uint32_t Channels, std::uint32_t Bits, std::uint32_t Frames>
std::uint32_t ConvertFrames(const std::uint8_t* block, std::uint8_t* out) {
    constexpr std::uint32_t outFrameBytes = Channels * Bits / 8;
    if constexpr (Step == 1 && Channels == 2 && Bits == 16) {
        std::memcpy(out, block, BlockBytes);
    } else {
        for (std::uint32_t f = 0; f < Frames; ++f) {
            const std::uint8_t* frame = block + 4 * Step * f;
            std::uint8_t* outFrame = out + outFrameBytes * f;
            if constexpr (Bits == 16) {
                std::memcpy(outFrame, frame, 2 * Channels); // left, or left and right
            } else {
                // 8 bit is unsigned around 128: the high byte minus 128, modulo 256.
                outFrame[0] = frame[1] ^ 0x80u;
                if constexpr (Channels == 2)
                    outFrame[1] = frame[3] ^ 0x80u;
            }
        }
    }
    return Frames * outFrameBytes;
}

struct WavConversion {
    std::uint32_t Rate;
    std::uint32_t Channels;
    std::uint32_t Bits;
    std::uint32_t BlockBytes; // output bytes per Block
    std::uint32_t (*Convert)(const std::uint8_t* block, std::uint8_t* out);
};

template <std::uint32_t Rate, std::uint32_t Channels, std::uint32_t Bits, std::uint32_t Frames>
constexpr WavConversion Row() {
    constexpr std::uint32_t step = CaptureRate / Rate;
    return {Rate, Channels, Bits, Frames * Channels * Bits / 8,
            &ConvertFrames<step, Channels, Bits, Frames>};
}

// A Block holds 1102.5 frames at 11025 Hz; the rows round that down for
// stereo 16 bit and mono 8 bit and up for mono 16 bit and stereo 8 bit.
constexpr std::array<WavConversion, 12> Conversions{
    Row<44100, 2, 16, 4410>(), Row<44100, 1, 16, 4410>(), Row<44100, 2, 8, 4410>(),
    Row<44100, 1, 8, 4410>(),  Row<22050, 2, 16, 2205>(), Row<22050, 1, 16, 2205>(),
    Row<22050, 2, 8, 2205>(),  Row<22050, 1, 8, 2205>(),  Row<11025, 2, 16, 1102>(),
    Row<11025, 1, 16, 1103>(), Row<11025, 2, 8, 1103>(),  Row<11025, 1, 8, 1102>(),
};

const WavConversion* ConversionOf(const SaveFormatSettings& format) {
    const auto row = std::find_if(Conversions.begin(), Conversions.end(), [&](const auto& c) {
        return c.Rate == format.SamplePerSecond && c.Channels == format.Channels &&
               c.Bits == format.BitPerSample;
    });
    return row == Conversions.end() ? nullptr : &*row;
}

void PutLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t WavBytesOfRuns(const SaveJob& job, std::uint32_t blockBytes) {
    std::uint64_t bytes = WavHeaderBytes;
    for (const SourceRun& run : job.Runs)
        bytes += std::uint64_t{run.Blocks} * blockBytes;
    return bytes;
}

float ProgressOf(std::uint32_t block, const SaveJob& job) {
    if (job.SaveFrom == job.SaveTo)
        return 100.0f;
    const double done = static_cast<double>(block) - job.SaveFrom;
    return static_cast<float>(done * 100.0 / (static_cast<double>(job.SaveTo) - job.SaveFrom));
}

// Blocks converted per read and write (1.1 MB). Progress and Cancel are
// looked at between Blocks.
constexpr std::size_t ChunkBlocks = 64;
// Blocks the copy format hands the kernel at once (4.5 MB): a few
// milliseconds from the cache, well within Cancel's 100 ms from a slow disk.
constexpr std::size_t CopyPieceBlocks = 256;

// Copies a piece of a run to the output's position by the kernel, as far
// as it can; returns the count of whole Blocks copied and leaves the
// output's position after them.
std::uint32_t CopyPiece(const RunBytes& piece, Stream& output) {
    const std::int64_t outputStart = output.position();
    piece.Run->Source->seek(piece.Run->Offset + piece.RunOffset);
    const std::size_t copied = output.copyFrom(*piece.Run->Source, piece.Bytes);
    const auto whole = static_cast<std::uint32_t>(copied / BlockBytes);
    output.seek(outputStart + std::int64_t{whole} * BlockBytes);
    return whole;
}

} // namespace

std::string UnsupportedWavFormatMessage(const SaveFormatSettings& format) {
    return "Cannot save a WAV file of " + std::to_string(format.SamplePerSecond) + " Hz, " +
           std::to_string(format.BitPerSample) + " bit, " + std::to_string(format.Channels) +
           " channels: choose 44100, 22050 or 11025 Hz, 16 or 8 bit, stereo or mono in the save "
           "settings.";
}

std::optional<std::uint32_t> WavBlockBytesOf(const SaveFormatSettings& format) {
    const WavConversion* conversion = ConversionOf(format);
    if (conversion == nullptr)
        return std::nullopt;
    return conversion->BlockBytes;
}

std::uint64_t EstimateWavSize(const SaveFormatSettings& format, std::uint32_t from,
                              std::uint32_t to) {
    const std::uint64_t seconds = (to - from) / 10;
    return seconds * format.SamplePerSecond * format.Channels * (format.BitPerSample / 8u) +
           WavHeaderBytes;
}

std::array<std::uint8_t, WavHeaderBytes> BuildWavHeader(const SaveFormatSettings& format,
                                                        std::uint32_t dataBytes) {
    std::array<std::uint8_t, WavHeaderBytes> header{};
    std::uint8_t* h = header.data();
    std::memcpy(h, "RIFF", 4);
    PutLittleEndian(h + 4, dataBytes + 36, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLittleEndian(h + 16, 16, 4);
    PutLittleEndian(h + 20, 1, 2); // PCM
    PutLittleEndian(h + 22, format.Channels & 0xFFu, 2);
    PutLittleEndian(h + 24, format.SamplePerSecond, 4);
    PutLittleEndian(h + 28, (format.SamplePerSecond * format.BitPerSample * format.Channels) >> 3,
                    4);
    PutLittleEndian(h + 32, (format.Channels * format.BitPerSample / 8u) & 0xFFu, 2);
    PutLittleEndian(h + 34, format.BitPerSample & 0xFFu, 2);
    std::memcpy(h + 36, "data", 4);
    PutLittleEndian(h + 40, dataBytes, 4);
    return header;
}

std::uint32_t ConvertBlockForWav(const SaveFormatSettings& format, const std::uint8_t* block,
                                 std::uint8_t* out) {
    const WavConversion* conversion = ConversionOf(format);
    return conversion == nullptr ? 0 : conversion->Convert(block, out);
}

WavSave::WavSave(const SaveFormatSettings& format, SaveProgress& progress, MessageClock clock)
    : format_(format), progress_(progress), clock_(std::move(clock)) {}

SaveMessage WavSave::WriteWavFile(const SaveJob& job) {
    const WavConversion* conversion = ConversionOf(format_);
    if (conversion == nullptr)
        return UnsupportedWavFormatMessage(format_);
    // The estimate the flow checks counts whole seconds only; the header's
    // 32-bit sizes must also hold what is really written.
    if (WavBytesOfRuns(job, conversion->BlockBytes) >= WavSizeLimit)
        return "File size is more 4GB!";

    return WriteOutputFile(job.OutputPath, [&](Stream& output) {
        // The copy format writes what it read; the others convert first.
        const bool copies = conversion->BlockBytes == BlockBytes;
        const std::size_t pieceBlocks = copies ? CopyPieceBlocks : ChunkBlocks;
        std::vector<std::uint8_t> input(pieceBlocks * BlockBytes);
        std::vector<std::uint8_t> converted(copies ? 0 : ChunkBlocks * conversion->BlockBytes);
        std::uint32_t dataBytes = 0;
        MessagePacer messages(clock_);
        const auto writePiece = [&](const RunBytes& piece) {
            auto blocks = static_cast<std::uint32_t>(piece.Bytes / BlockBytes);
            if (copies) {
                // The kernel copies file to file where it can; what it
                // leaves is read and written.
                const std::uint32_t copied = CopyPiece(piece, output);
                dataBytes += copied * BlockBytes;
                blocks -= copied;
                ReadRunBytes(*piece.Run, piece.RunOffset + std::int64_t{copied} * BlockBytes,
                             std::size_t{blocks} * BlockBytes, input.data());
                output.write(input.data(), std::size_t{blocks} * BlockBytes);
                dataBytes += blocks * BlockBytes;
                return;
            }
            ReadRunBytes(*piece.Run, piece.RunOffset, piece.Bytes, input.data());
            std::uint32_t pieceBytes = 0;
            for (std::uint32_t k = 0; k < blocks; ++k)
                pieceBytes += conversion->Convert(input.data() + std::size_t{k} * BlockBytes,
                                                  converted.data() + pieceBytes);
            output.write(converted.data(), pieceBytes);
            dataBytes += pieceBytes;
        };
        const SaveWalk walk{
            BlockBytes,
            pieceBlocks,
            [&](const RunBytes& step) { return ProgressOf(step.FirstBlock(), job); },
            [&] { return messages.Due(); },
            {},
            writePiece,
        };
        output.write(BuildWavHeader(format_, 0).data(), WavHeaderBytes); // placeholder
        if (!WalkSaveRuns(job, walk, progress_))
            return WriteResult{true, std::nullopt};
        output.seek(0);
        output.write(BuildWavHeader(format_, dataBytes).data(), WavHeaderBytes);
        return WriteResult{};
    });
}

} // namespace tovrik
