// The editor's waveform drawing at the coarsest zoom in a window 1000 columns
// wide, on a recording that fills every column (512 x 999 Blocks, about 14
// hours, as a loaded raw file can be): a full redraw and one step of a drag,
// each beside a plain loop that reads the same peak-table entries.
#include "recorder/core/global.h"
#include "recorder/editor/EditDocument.h"
#include "recorder/editor/EditorView.h"
#include "recorder/editor/Graph2.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

namespace tovrik {
namespace {

constexpr int ClientWidth = 1095; // 1000 waveform columns
constexpr int ClientHeight = 550;
constexpr std::uint32_t DocumentBlocks = 512 * 999;

// Random extremes for every Block of a capture, the largest above the
// smallest in each channel.
void FillRandomPeaks(PeakTables& tables, std::uint32_t blocks) {
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    for (std::uint32_t b = 1; b <= blocks; ++b) {
        const int l1 = sample(random), l2 = sample(random);
        const int r1 = sample(random), r2 = sample(random);
        tables[b] = {static_cast<std::int16_t>(std::max(l1, l2)),
                     static_cast<std::int16_t>(std::min(l1, l2)),
                     static_cast<std::int16_t>(std::max(r1, r2)),
                     static_cast<std::int16_t>(std::min(r1, r2))};
    }
}

// The editor as it opens on the recording, with a selection over part of the
// view.
struct FullViewEditor {
    FullViewEditor() {
        state.BlockPeakTables.assign(DocumentBlocks + 1, BlockExtremes{});
        FillRandomPeaks(state.BlockPeakTables, DocumentBlocks);
        state.LengthBlocks = DocumentBlocks;
        document.Segments.BuildLevelZero(DocumentBlocks, false, 0);
        view.Geometry = LayoutEditor(ClientWidth, ClientHeight, DocumentBlocks);
        view.SetInitialZoom(DocumentBlocks);
        state.SelStart = 100000;
        state.SelEnd = 200000;
        state.CursorBlock = 100000;
        graph.SizeBitmaps();
        canvas.fill(Qt::black);
    }

    SharedState state;
    EditDocument document{state};
    EditorView view;
    QImage canvas{ClientWidth, ClientHeight, QImage::Format_RGB32};
    Graph2 graph{state, document, view, canvas};
};

void BM_DrawWaveform(benchmark::State& run) {
    FullViewEditor editor;
    for (auto _ : run) {
        editor.graph.DrawWaveform();
        benchmark::DoNotOptimize(editor.canvas.constBits());
    }
    run.counters["Z"] = editor.view.Z();
    run.counters["columns"] = editor.view.Geometry.W();
}
BENCHMARK(BM_DrawWaveform);

// The selection's end moves four columns and back, as a drag does.
void BM_RedrawSelectionChange(benchmark::State& run) {
    FullViewEditor editor;
    editor.graph.DrawWaveform();
    const std::uint32_t step = 4 * editor.view.Z();
    bool longer = false;
    for (auto _ : run) {
        longer = !longer;
        editor.state.SelEnd = longer ? 200000 + step : 200000;
        editor.graph.RedrawSelectionChange();
        benchmark::DoNotOptimize(editor.canvas.constBits());
    }
}
BENCHMARK(BM_RedrawSelectionChange);

// The reference: the same table entries a full redraw reads, the Z Blocks of
// every column up to the document's end, read in a plain loop that sums each
// column's extremes. The entries are read two to a 16-byte vector (the
// compilers' vector extension), each lane keeping its largest and smallest
// value, as a vectorising compiler would read them; there is no drawing.
void BM_PlainTableLoop(benchmark::State& run) {
    using Lanes = std::int16_t __attribute__((vector_size(16)));
    FullViewEditor editor;
    const PeakTables& tables = editor.state.BlockPeakTables;
    const std::uint32_t z = editor.view.Z();
    const int width = editor.view.Geometry.W();
    std::int64_t entries = 0;
    for (auto _ : run) {
        std::int64_t sum = 0;
        entries = 0;
        for (int c = 1; c < width; ++c) {
            const std::uint32_t last = static_cast<std::uint32_t>(c) * z;
            if (last > editor.state.LengthBlocks) {
                break;
            }
            Lanes maxima = Lanes{} + std::int16_t{INT16_MIN};
            Lanes minima = Lanes{} + std::int16_t{INT16_MAX};
            const auto* bytes = reinterpret_cast<const char*>(&tables[last - z + 1]);
            for (std::uint32_t pair = 0; pair < z / 2; ++pair) {
                Lanes values;
                std::memcpy(&values, bytes + 16 * pair, 16);
                maxima = values > maxima ? values : maxima;
                minima = values < minima ? values : minima;
            }
            sum += std::max(maxima[0], maxima[4]) + std::min(minima[1], minima[5]) +
                   std::max(maxima[2], maxima[6]) + std::min(minima[3], minima[7]);
            entries += z;
        }
        benchmark::DoNotOptimize(sum);
    }
    run.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_PlainTableLoop);

} // namespace
} // namespace tovrik
