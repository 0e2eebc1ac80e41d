// Saving a recording as WAV and as MP3, end to end as the save flow runs the
// writers: reading the raw capture data, converting or encoding it, writing
// the output file. run.sh times cp, sox and lame on the same input files in
// the same run.
//
// The inputs are 44100 Hz 16-bit stereo raw files: ten minutes (6000 Blocks,
// 105.8 MB) and one hour (36000 Blocks, 635 MB: the ten minutes six times).
// They lie in $TOVRIK_EXPORT_DIR when it is set (run.sh sets it); outputs go
// beside them and are deleted, and the disk synced, after every run. With
// $TOVRIK_EXPORT_KEEP set, the last output is kept as <output>.kept, for
// run.sh to decode.
#include "BenchFolder.h"

#include "lame_enc/LameEncoder.h"
#include "lame_enc/LameSettings.h"
#include "recorder/core/FileStream.h"
#include "recorder/core/MessagePacer.h"
#include "recorder/core/Samples.h"
#include "recorder/core/global.h"
#include "recorder/export/MP3Save.h"
#include "recorder/export/OpusSave.h"
#include "recorder/export/SaveFlow.h"
#include "recorder/export/SaveJob.h"
#include "recorder/export/SndfileSave.h"
#include "recorder/export/WavSave.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tovrik {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t TenMinuteBlocks = 6000;
constexpr std::uint32_t HourBlocks = 36000;
constexpr std::uint32_t HoursPerTenMinutes = HourBlocks / TenMinuteBlocks;
constexpr const char* TenMinuteInput = "export_input_10min.raw";
constexpr const char* HourInput = "export_input_1h.raw";

std::uintmax_t BytesOf(std::uint32_t blocks) {
    return std::uintmax_t{blocks} * BlockBytes;
}

// Two tones per channel under a slow swell, over a low noise floor, so that
// the MP3 encoder has a spectrum to work on as with a real recording: left
// 440 Hz + 1250 Hz, right 660 Hz + 97 Hz, noise within +-1200.
std::vector<std::uint8_t> MakeRecording(std::uint32_t blocks) {
    constexpr double TwoPi = 2.0 * std::numbers::pi;
    std::vector<std::uint8_t> bytes(BytesOf(blocks));
    std::uint32_t noiseState = 12345;
    const auto noise = [&noiseState] {
        noiseState = noiseState * 1664525u + 1013904223u;
        return static_cast<double>(noiseState >> 16) / 65535.0 * 2400.0 - 1200.0;
    };
    const std::uint64_t frames = std::uint64_t{blocks} * FramesPerBlock;
    for (std::uint64_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / static_cast<double>(CaptureRate);
        const double swell = 0.6 + 0.4 * std::sin(TwoPi * 0.3 * t);
        const double left = swell * (15000.0 * std::sin(TwoPi * 440.0 * t) +
                                     8000.0 * std::sin(TwoPi * 1250.0 * t)) +
                            noise();
        const double right =
            swell * (13000.0 * std::sin(TwoPi * 660.0 * t) + 9000.0 * std::sin(TwoPi * 97.0 * t)) +
            noise();
        WriteSample(bytes.data() + 4 * f, static_cast<std::int16_t>(std::lround(left)));
        WriteSample(bytes.data() + 4 * f + 2, static_cast<std::int16_t>(std::lround(right)));
    }
    return bytes;
}

bool HasSize(const std::string& path, std::uintmax_t size) {
    std::error_code error;
    return fs::file_size(path, error) == size && !error;
}

// Writes both inputs unless files of their sizes are there already (run.sh's
// folder keeps them for the reference tools and the next benchmark).
void EnsureInputs(const BenchFolder& folder) {
    const std::string tenMinutes = folder / TenMinuteInput;
    const std::string hour = folder / HourInput;
    if (HasSize(tenMinutes, BytesOf(TenMinuteBlocks)) && HasSize(hour, BytesOf(HourBlocks)))
        return;
    const std::vector<std::uint8_t> recording = MakeRecording(TenMinuteBlocks);
    FileStream(tenMinutes, FileStream::Mode::Create).write(recording.data(), recording.size());
    FileStream hourFile(hour, FileStream::Mode::Create);
    for (std::uint32_t i = 0; i < HoursPerTenMinutes; ++i)
        hourFile.write(recording.data(), recording.size());
}

void RemoveAndSync(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
    ::sync();
}

SaveFormatSettings WavFormat(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels) {
    SaveFormatSettings format;
    format.Wav = true;
    format.MP3 = false;
    format.SamplePerSecond = rate;
    format.BitPerSample = bits;
    format.Channels = channels;
    return format;
}

// The program's MP3 settings: 128 kbit/s CBR stereo.
SaveFormatSettings Mp3Format() {
    SaveFormatSettings format;
    format.Wav = false;
    format.MP3 = true;
    format.BitRate = 128;
    format.Mode = 0;
    format.VBR = false;
    return format;
}

// A save's progress as the progress window takes it: each report lets the
// given function run; never cancelled.
class WindowLikeProgress final : public SaveProgress {
public:
    explicit WindowLikeProgress(std::function<void()> letMessagesRun)
        : letMessagesRun_(std::move(letMessagesRun)) {}
    void Report(float) override { letMessagesRun_(); }
    bool Cancelled() const override { return false; }

private:
    std::function<void()> letMessagesRun_;
};

// One save of a whole input file: the shared state the writers read, the
// input open as the editor keeps its capture file, and the job over it.
class WholeFileSave {
public:
    WholeFileSave(const char* input, std::uint32_t blocks, const char* output,
                  const SaveFormatSettings& format)
        : inputPath_(folder_ / input), outputPath_(folder_ / output) {
        EnsureInputs(folder_);
        source_ = std::make_unique<FileStream>(inputPath_, FileStream::Mode::Read);
        state.SaveFormat = format;
        job.SaveFrom = 1;
        job.SaveTo = blocks;
        job.Runs = {SourceRun{source_.get(), inputPath_, 1, blocks, 0}};
        job.OutputPath = outputPath_;
        ReadInputOnce(); // into the page cache, where the reference tools find it too
    }
    ~WholeFileSave() { RemoveAndSync(outputPath_); }
    WholeFileSave(const WholeFileSave&) = delete;
    WholeFileSave& operator=(const WholeFileSave&) = delete;

    std::uintmax_t OutputBytes() const {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(outputPath_, error);
        return error ? 0 : size;
    }
    void RemoveOutput() const { RemoveAndSync(outputPath_); }
    void KeepOutput() const {
        std::error_code ignored;
        fs::copy_file(outputPath_, outputPath_ + ".kept", fs::copy_options::overwrite_existing,
                      ignored);
    }

    // The window's way of letting pending messages run during a save.
    static void LetMessagesRun() { QCoreApplication::processEvents(); }

    SharedState state;
    SaveJob job;

private:
    void ReadInputOnce() {
        std::vector<std::uint8_t> chunk(std::size_t{1} << 20);
        source_->seek(0);
        while (source_->read(chunk.data(), chunk.size()) == chunk.size()) {
        }
    }

    BenchFolder folder_{"TOVRIK_EXPORT_DIR", "tovrik_export_"};
    std::string inputPath_;
    std::string outputPath_;
    std::unique_ptr<FileStream> source_;
};

// Runs one save per iteration (the output deleted and the disk synced
// between them, untimed) and checks every output's size.
template <class Writer>
void RunSaves(benchmark::State& run, WholeFileSave& save, Writer& writer,
              bool (*sizeIsRight)(std::uintmax_t)) {
    std::uintmax_t outputBytes = 0;
    for (auto _ : run) {
        const SaveMessage message = writer();
        run.PauseTiming();
        outputBytes = save.OutputBytes();
        if (std::getenv("TOVRIK_EXPORT_KEEP") != nullptr)
            save.KeepOutput();
        save.RemoveOutput();
        run.ResumeTiming();
        if (message) {
            run.SkipWithError(message->c_str());
            return;
        }
        if (!sizeIsRight(outputBytes)) {
            run.SkipWithError("the output file has the wrong size");
            return;
        }
    }
    run.counters["OutputBytes"] = static_cast<double>(outputBytes);
    run.SetBytesProcessed(static_cast<std::int64_t>(run.iterations()) *
                          static_cast<std::int64_t>(BytesOf(save.job.SaveTo)));
}

void BM_WavExportOneHour(benchmark::State& run) {
    WholeFileSave save(HourInput, HourBlocks, "export_out_1h.wav", WavFormat(44100, 16, 2));
    WindowLikeProgress progress(&WholeFileSave::LetMessagesRun);
    WavSave wav(save.state.SaveFormat, progress);
    auto writer = [&] { return wav.WriteWavFile(save.job); };
    RunSaves(run, save, writer,
             [](std::uintmax_t bytes) { return bytes == WavHeaderBytes + BytesOf(HourBlocks); });
}
BENCHMARK(BM_WavExportOneHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same save with nothing to let run: what the writer costs without the
// window's message handling.
void BM_WavExportOneHourWithoutMessages(benchmark::State& run) {
    WholeFileSave save(HourInput, HourBlocks, "export_out_1h.wav", WavFormat(44100, 16, 2));
    WindowLikeProgress progress([] {});
    WavSave wav(save.state.SaveFormat, progress);
    auto writer = [&] { return wav.WriteWavFile(save.job); };
    RunSaves(run, save, writer,
             [](std::uintmax_t bytes) { return bytes == WavHeaderBytes + BytesOf(HourBlocks); });
}
BENCHMARK(BM_WavExportOneHourWithoutMessages)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The split of the hour's WAV save. This format is copied by the kernel,
// behind the header, in 256-Block pieces; a format that converts reads,
// converts and writes 64-Block chunks instead, timed each on its own. Both
// let messages run: a look at the clock per Block, messages every 25 ms.
constexpr std::uint32_t SplitChunkBlocks = 64;
constexpr std::uint32_t SplitCopyPieceBlocks = 256;

void BM_WavSplitCopyHour(benchmark::State& run) {
    WholeFileSave save(HourInput, HourBlocks, "export_out_1h.wav", WavFormat(44100, 16, 2));
    Stream& source = *save.job.Runs.front().Source;
    const std::array<std::uint8_t, WavHeaderBytes> header{};
    for (auto _ : run) {
        {
            FileStream output(save.job.OutputPath, FileStream::Mode::Create);
            output.write(header.data(), header.size());
            for (std::uint32_t b = 0; b < HourBlocks; b += SplitCopyPieceBlocks) {
                const std::uint32_t blocks = std::min(SplitCopyPieceBlocks, HourBlocks - b);
                source.seek(static_cast<std::int64_t>(BytesOf(b)));
                if (output.copyFrom(source, BytesOf(blocks)) != BytesOf(blocks)) {
                    run.SkipWithError("the copy ended early");
                    return;
                }
            }
        }
        run.PauseTiming();
        save.RemoveOutput();
        run.ResumeTiming();
    }
}
BENCHMARK(BM_WavSplitCopyHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_WavSplitReadHour(benchmark::State& run) {
    WholeFileSave save(HourInput, HourBlocks, "export_out_1h.wav", WavFormat(44100, 16, 2));
    Stream& source = *save.job.Runs.front().Source;
    std::vector<std::uint8_t> chunk(BytesOf(SplitChunkBlocks));
    for (auto _ : run) {
        for (std::uint32_t b = 0; b < HourBlocks; b += SplitChunkBlocks) {
            source.seek(static_cast<std::int64_t>(BytesOf(b)));
            source.read(chunk.data(), chunk.size());
        }
        benchmark::DoNotOptimize(chunk.data());
    }
}
BENCHMARK(BM_WavSplitReadHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_WavSplitConvertHour(benchmark::State& run) {
    const SaveFormatSettings format = WavFormat(44100, 16, 2);
    const std::vector<std::uint8_t> input = MakeRecording(SplitChunkBlocks);
    std::vector<std::uint8_t> output(input.size());
    for (auto _ : run) {
        for (std::uint32_t b = 0; b < HourBlocks; ++b) {
            const std::size_t at = BytesOf(b % SplitChunkBlocks);
            ConvertBlockForWav(format, input.data() + at, output.data() + at);
        }
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(BM_WavSplitConvertHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_WavSplitWriteHour(benchmark::State& run) {
    WholeFileSave save(HourInput, HourBlocks, "export_out_1h.wav", WavFormat(44100, 16, 2));
    const std::vector<std::uint8_t> chunk = MakeRecording(SplitChunkBlocks);
    for (auto _ : run) {
        {
            FileStream output(save.job.OutputPath, FileStream::Mode::Create);
            for (std::uint32_t b = 0; b < HourBlocks; b += SplitChunkBlocks)
                output.write(chunk.data(), chunk.size());
        }
        run.PauseTiming();
        save.RemoveOutput();
        run.ResumeTiming();
    }
}
BENCHMARK(BM_WavSplitWriteHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_WavSplitLetMessagesRunHour(benchmark::State& run) {
    for (auto _ : run) {
        MessagePacer messages;
        for (std::uint32_t b = 0; b < HourBlocks; ++b) {
            if (messages.Due())
                WholeFileSave::LetMessagesRun();
        }
    }
}
BENCHMARK(BM_WavSplitLetMessagesRunHour)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_WavExport22050Mono8TenMinutes(benchmark::State& run) {
    WholeFileSave save(TenMinuteInput, TenMinuteBlocks, "export_out_22050_mono_8.wav",
                       WavFormat(22050, 8, 1));
    WindowLikeProgress progress(&WholeFileSave::LetMessagesRun);
    WavSave wav(save.state.SaveFormat, progress);
    auto writer = [&] { return wav.WriteWavFile(save.job); };
    RunSaves(run, save, writer, [](std::uintmax_t bytes) {
        return bytes == WavHeaderBytes + std::uintmax_t{TenMinuteBlocks} * 2205;
    });
}
BENCHMARK(BM_WavExport22050Mono8TenMinutes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The encoder library as the program finds it: built beside the program.
std::vector<std::string> BenchLibraryPaths() {
    return {TOVRIK_LAME_ENC_PATH};
}

// 128 kbit/s for 600 s is 9.6 MB; frames and padding keep it within 1 %.
bool IsTenMinutesAt128(std::uintmax_t bytes) {
    constexpr double expected = 128000.0 / 8.0 * 600.0;
    return std::abs(static_cast<double>(bytes) - expected) < expected / 100.0;
}

void BM_Mp3Export128StereoTenMinutes(benchmark::State& run) {
    WholeFileSave save(TenMinuteInput, TenMinuteBlocks, "export_out_128.mp3", Mp3Format());
    WindowLikeProgress progress(&WholeFileSave::LetMessagesRun);
    MP3Save mp3(save.state.SaveFormat, BenchLibraryPaths(), progress);
    auto writer = [&] { return mp3.WriteMp3File(save.job); };
    RunSaves(run, save, writer, &IsTenMinutesAt128);
}
BENCHMARK(BM_Mp3Export128StereoTenMinutes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);

// The same encode on one LAME context, as the library did before it used
// worker threads: reading the input in the writer's chunks, encoding, writing.
void BM_Mp3OneContext128StereoTenMinutes(benchmark::State& run) {
    WholeFileSave save(TenMinuteInput, TenMinuteBlocks, "export_out_128_one.mp3", Mp3Format());
    const EncoderConfig config = EncoderConfigOf(save.state.SaveFormat);
    auto writer = [&]() -> SaveMessage {
        lame_t lame = lame_init();
        if (ConfigureLame(config, lame) != EncoderOk) {
            lame_close(lame);
            return "LAME refused the configuration";
        }
        LameEncoder encoder(lame);
        std::vector<std::int16_t> input(encoder.samplesPerChunk());
        std::vector<std::uint8_t> output(encoder.outputBufferSize());
        Stream& source = *save.job.Runs.front().Source;
        source.seek(0);
        FileStream file(save.job.OutputPath, FileStream::Mode::Create);
        std::uint32_t bytes = 0;
        for (std::size_t got; (got = source.read(input.data(), input.size() * 2)) > 0;) {
            encoder.Encode(static_cast<std::uint32_t>(got / 2), input.data(), output.data(), bytes);
            file.write(output.data(), bytes);
        }
        encoder.Flush(output.data(), bytes);
        file.write(output.data(), bytes);
        return std::nullopt;
    };
    RunSaves(run, save, writer, &IsTenMinutesAt128);
}
BENCHMARK(BM_Mp3OneContext128StereoTenMinutes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);

// FLAC at level 5 (as flac -5), 44100 Hz 16-bit stereo: the tone mix over
// noise compresses, but not below half.
void BM_FlacExportLevel5TenMinutes(benchmark::State& run) {
    SaveFormatSettings format;
    format.MP3 = false;
    format.Flac = true;
    WholeFileSave save(TenMinuteInput, TenMinuteBlocks, "export_out_5.flac", format);
    WindowLikeProgress progress(&WholeFileSave::LetMessagesRun);
    SndfileSave flac(SndfileKind::Flac, save.state.SaveFormat, progress);
    auto writer = [&] { return flac.WriteFile(save.job); };
    RunSaves(run, save, writer, [](std::uintmax_t bytes) {
        return bytes > BytesOf(TenMinuteBlocks) / 10 && bytes < BytesOf(TenMinuteBlocks);
    });
}
BENCHMARK(BM_FlacExportLevel5TenMinutes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);

// Opus at 128 kbit/s stereo (as opusenc --bitrate 128): variable around the
// target, so within a fifth of 9.6 MB.
void BM_OpusExport128StereoTenMinutes(benchmark::State& run) {
    SaveFormatSettings format;
    format.MP3 = false;
    format.Opus = true;
    WholeFileSave save(TenMinuteInput, TenMinuteBlocks, "export_out_128.opus", format);
    WindowLikeProgress progress(&WholeFileSave::LetMessagesRun);
    OpusSave opus(save.state.SaveFormat, progress);
    auto writer = [&] { return opus.WriteFile(save.job); };
    RunSaves(run, save, writer, [](std::uintmax_t bytes) {
        constexpr double expected = 128000.0 / 8.0 * 600.0;
        return std::abs(static_cast<double>(bytes) - expected) < expected / 5.0;
    });
}
BENCHMARK(BM_OpusExport128StereoTenMinutes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);

} // namespace
} // namespace tovrik
