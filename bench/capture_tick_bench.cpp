// One capture tick of the recorder: the analysis of the newest Block and the
// two meters drawn from it, beside a plain copy of one Block for scale; and
// the ring half that every twentieth tick writes to the capture file and
// hands to the disk, beside the same write left in the page cache.
#include "BenchFolder.h"
#include "recorder/capture/Graph.h"
#include "recorder/capture/Operations.h"
#include "recorder/core/Colors.h"
#include "recorder/core/FileStream.h"
#include "recorder/core/global.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace tovrik {
namespace {

// Writes one Block of a 1 kHz tone: left at half scale with a small positive
// offset, right a little quieter with a small negative one.
void FillTone(std::uint8_t* block) {
    for (std::uint32_t i = 0; i < FramesPerBlock; ++i) {
        const double phase = 2.0 * std::numbers::pi * 1000.0 * i / CaptureRate;
        const auto left = static_cast<std::int16_t>(std::lround(16384.0 * std::sin(phase)) + 300);
        const auto right = static_cast<std::int16_t>(std::lround(12000.0 * std::cos(phase)) - 200);
        std::memcpy(block + 4 * i, &left, 2);
        std::memcpy(block + 4 * i + 2, &right, 2);
    }
}

// The recorder's state while recording that tone, and the window surfaces its
// meters are drawn on.
struct RecordingTick {
    RecordingTick() {
        state.CaptureBuffer.assign(CaptureBufferCount * BlockBytes, 0);
        state.BlockPeakTables.assign(PeakTableSize, BlockExtremes{});
        FillTone(state.CaptureBuffer.data());
        state.Recorder.Apply(RecorderEvent::InputOpened);
        state.Recorder.Apply(RecorderEvent::RecordingStarted);
        LoadSchemeColors(state);
        graph.PaintWindow(QStringLiteral("Continuous"));
    }

    void Analyse(std::uint32_t blockNumber) {
        std::uint8_t* block = state.CaptureBuffer.data();
        CorrectBlock(state, block);
        StoreBlockPeaks(state, block, blockNumber);
        MeasureBlockMeans(state, block);
    }

    void DrawMeters() {
        graph.DrawLevelMeter();
        graph.DrawDcMeter(false);
    }

    SharedState state;
    QImage canvas{464, 301, QImage::Format_RGB32};
    QImage timeBar{429, 21, QImage::Format_RGB32};
    QImage chart{431, 75, QImage::Format_RGB32};
    Graph graph{state, {canvas, timeBar, chart}, [](const SurfaceChange&) {}};
};

void BM_CaptureTick(benchmark::State& run) {
    RecordingTick tick;
    std::uint32_t block = 1;
    for (auto _ : run) {
        tick.Analyse(block);
        tick.DrawMeters();
        block = block % MaxRecordingBlocks + 1;
    }
}
BENCHMARK(BM_CaptureTick);

void BM_BlockAnalysis(benchmark::State& run) {
    RecordingTick tick;
    std::uint32_t block = 1;
    for (auto _ : run) {
        tick.Analyse(block);
        block = block % MaxRecordingBlocks + 1;
    }
}
BENCHMARK(BM_BlockAnalysis);

void BM_MeterDrawing(benchmark::State& run) {
    RecordingTick tick;
    tick.Analyse(1);
    for (auto _ : run) {
        tick.DrawMeters();
    }
}
BENCHMARK(BM_MeterDrawing);

// What a recording tick adds for the level chart: the history pushed and the
// chart's picture drawn again.
void BM_ChartRefresh(benchmark::State& run) {
    RecordingTick tick;
    tick.Analyse(1);
    for (auto _ : run) {
        tick.graph.PushHistory();
        tick.graph.RefreshChart();
    }
}
BENCHMARK(BM_ChartRefresh);

void BM_BlockMemcpy(benchmark::State& run) {
    std::vector<std::uint8_t> from(BlockBytes, 0x5A);
    std::vector<std::uint8_t> to(BlockBytes);
    for (auto _ : run) {
        std::memcpy(to.data(), from.data(), BlockBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlockMemcpy);

// Halves appended to a capture file in the benchmark's folder (on the disk
// the work folder would be on): with the sync, as recording does, and
// without it. The plain writes start again at the front every 64 halves, so
// that the file stays at 22 MB however many iterations run.
void WriteHalves(benchmark::State& run, bool toDisk) {
    BenchFolder folder("TOVRIK_CAPTURE_DIR", "tovrik-capture-");
    FileStream capture(folder / "Tovrik.raw", FileStream::Mode::Create);
    std::vector<std::uint8_t> half(HalfBufferBytes);
    for (std::size_t i = 0; i < half.size(); ++i)
        half[i] = static_cast<std::uint8_t>(i * 31);
    int written = 0;
    for (auto _ : run) {
        if (!toDisk && written++ % 64 == 0)
            capture.seek(0);
        capture.write(half.data(), half.size());
        if (toDisk)
            capture.sync();
    }
}

void BM_HalfWriteAndSync(benchmark::State& run) {
    WriteHalves(run, true);
}
BENCHMARK(BM_HalfWriteAndSync)->UseRealTime();

void BM_HalfWrite(benchmark::State& run) {
    WriteHalves(run, false);
}
BENCHMARK(BM_HalfWrite)->UseRealTime();

} // namespace
} // namespace tovrik
