// The editor's fade in, normalise and amplify over a whole 10-minute recording (6000
// Blocks, 105.8 MB), end to end: reading the capture file, processing and
// appending the result to Edit.raw. run.sh times sox on the same input file.
// A split of one fade in into its reading, processing and writing follows.
//
// The input and the work files lie in $TOVRIK_EFFECTS_DIR when it is set
// (run.sh sets it and hands the same input to sox); see BenchFolder.
#include "BenchFolder.h"

#include "recorder/core/FileStream.h"
#include "recorder/core/Samples.h"
#include "recorder/core/global.h"
#include "recorder/editor/BlockEffects.h"
#include "recorder/editor/EditDocument.h"
#include "recorder/editor/Processing.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

namespace tovrik {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t RecordingBlocks = 6000; // 10 minutes
constexpr std::int64_t RecordingBytes = std::int64_t{RecordingBlocks} * BlockBytes;

// Two tones in each channel, peaks near 70 % of full scale so that normalise
// has work to do: left 440 Hz + 1250 Hz, right 660 Hz + 97 Hz.
void FillSignalBlock(std::uint32_t blockIndex, std::uint8_t* block) {
    constexpr double TwoPi = 2.0 * std::numbers::pi;
    for (std::uint32_t f = 0; f < FramesPerBlock; ++f) {
        const double t = static_cast<double>(std::uint64_t{blockIndex} * FramesPerBlock + f) /
                         static_cast<double>(CaptureRate);
        const double left =
            15000.0 * std::sin(TwoPi * 440.0 * t) + 8000.0 * std::sin(TwoPi * 1250.0 * t);
        const double right =
            13000.0 * std::sin(TwoPi * 660.0 * t) + 9000.0 * std::sin(TwoPi * 97.0 * t);
        WriteSample(block + 4 * f, static_cast<std::int16_t>(std::lround(left)));
        WriteSample(block + 4 * f + 2, static_cast<std::int16_t>(std::lround(right)));
    }
}

// Writes the recording unless a file of its size is there already (run.sh's
// folder keeps it for sox and for the next benchmark).
void EnsureRecording(const std::string& path) {
    std::error_code error;
    if (fs::file_size(path, error) == static_cast<std::uintmax_t>(RecordingBytes) && !error)
        return;
    FileStream file(path, FileStream::Mode::Create);
    std::vector<std::uint8_t> block(BlockBytes);
    for (std::uint32_t b = 0; b < RecordingBlocks; ++b) {
        FillSignalBlock(b, block.data());
        file.write(block.data(), BlockBytes);
    }
}

// The editor opened on the recording: the capture file read through
// AudioStream, its peak tables filled as capture fills them, the work files
// beside it. Reading every Block for the peak tables also brings the file
// into the page cache, where sox finds it too.
struct EditorOnRecording {
    EditorOnRecording() {
        state.CaptureFileName = folder / "effects_input.raw";
        state.EditFileName = folder / "Edit.raw";
        state.ClipFileName = folder / "Clp.raw";
        EnsureRecording(state.CaptureFileName);
        state.AudioStream =
            std::make_unique<FileStream>(state.CaptureFileName, FileStream::Mode::Read);
        state.LengthBlocks = RecordingBlocks;
        FillCapturePeaks();
        Reopen();
    }
    ~EditorOnRecording() { document.CloseWorkFiles(); }

    void FillCapturePeaks() {
        state.BlockPeakTables.assign(RecordingBlocks + 1, BlockExtremes{});
        std::vector<std::uint8_t> block(BlockBytes);
        for (std::uint32_t b = 1; b <= RecordingBlocks; ++b) {
            state.AudioStream->seek(std::int64_t{b - 1} * BlockBytes);
            state.AudioStream->read(block.data(), BlockBytes);
            state.BlockPeakTables[b] = ScanBlockExtremes(block.data());
        }
    }

    // Fresh, empty work files and level 0 with the whole recording selected,
    // so that every run appends to an empty Edit.raw.
    void Reopen() {
        document.CreateWorkFiles();
        document.Segments.BuildLevelZero(RecordingBlocks, false, 0);
        state.SelStart = 1;
        state.SelEnd = RecordingBlocks;
        state.CursorBlock = 1;
    }

    bool EditFileHoldsSelection() const { return document.EditBlocks() == RecordingBlocks; }

    BenchFolder folder{"TOVRIK_EFFECTS_DIR", "tovrik_effects_"};
    SharedState state;
    EditDocument document{state};
    Processing processing{state, document, [] {}};
};

void RunEffect(benchmark::State& run, Effect (*makeEffect)()) {
    EditorOnRecording editor;
    editor.processing.ApplyEffect(makeEffect()); // warm-up
    for (auto _ : run) {
        run.PauseTiming();
        editor.Reopen();
        run.ResumeTiming();
        editor.processing.ApplyEffect(makeEffect());
    }
    if (!editor.EditFileHoldsSelection())
        run.SkipWithError("Edit.raw does not hold the processed selection");
    run.SetBytesProcessed(static_cast<std::int64_t>(run.iterations()) * RecordingBytes);
}

void BM_FadeInWholeRecording(benchmark::State& run) {
    RunEffect(run, [] { return Effect::FadeIn(1, RecordingBlocks); });
}
BENCHMARK(BM_FadeInWholeRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NormalizeWholeRecording(benchmark::State& run) {
    RunEffect(run, [] { return Effect::Normalize(); });
}
BENCHMARK(BM_NormalizeWholeRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AmplifyWholeRecording(benchmark::State& run) {
    RunEffect(run, [] { return Effect::Amplify(130); });
}
BENCHMARK(BM_AmplifyWholeRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

// The split of one fade in. Reading: every selected Block through the
// segment table into the one source buffer.
void BM_SplitReadSelection(benchmark::State& run) {
    EditorOnRecording editor;
    std::vector<std::uint8_t> block(BlockBytes);
    for (auto _ : run) {
        for (std::uint32_t b = 1; b <= RecordingBlocks; ++b)
            editor.document.ReadBlock(b, block.data());
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_SplitReadSelection)->Unit(benchmark::kMillisecond)->UseRealTime();

// Processing: the fade's sample arithmetic and the scan of the processed
// Block's extremes, 6000 times over one Block in memory.
void BM_SplitFadeInSamples(benchmark::State& run) {
    std::vector<std::uint8_t> in(BlockBytes), out(BlockBytes);
    FillSignalBlock(0, in.data());
    for (auto _ : run) {
        FadeRamp ramp = Effect::FadeIn(1, RecordingBlocks).Ramp;
        for (std::uint32_t b = 1; b <= RecordingBlocks; ++b) {
            FadeInBlock(in.data(), out.data(), ramp);
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_SplitFadeInSamples)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SplitScanExtremes(benchmark::State& run) {
    std::vector<std::uint8_t> block(BlockBytes);
    FillSignalBlock(0, block.data());
    for (auto _ : run) {
        for (std::uint32_t b = 1; b <= RecordingBlocks; ++b)
            benchmark::DoNotOptimize(ScanBlockExtremes(block.data()));
    }
}
BENCHMARK(BM_SplitScanExtremes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writing: 6000 Blocks appended to an empty Edit.raw with their extremes.
void BM_SplitWriteEditFile(benchmark::State& run) {
    EditorOnRecording editor;
    std::vector<std::uint8_t> block(BlockBytes);
    FillSignalBlock(0, block.data());
    const BlockExtremes extremes = ScanBlockExtremes(block.data());
    for (auto _ : run) {
        run.PauseTiming();
        editor.Reopen();
        run.ResumeTiming();
        editor.document.GrowEditPeakTables(RecordingBlocks);
        for (std::uint32_t b = 1; b <= RecordingBlocks; ++b)
            editor.document.WriteEditBlock(b, block.data(), extremes);
    }
    if (!editor.EditFileHoldsSelection())
        run.SkipWithError("Edit.raw does not hold 6000 Blocks");
}
BENCHMARK(BM_SplitWriteEditFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tovrik
