// The editor window's waveform against the audio it stands for: after every
// effect, undo, redo and click, the columns shown are the extremes of the
// document's audio read through the segment table, at every zoom.
#include "tests/editor/EditorWindowFixture.h"

#include "recorder/core/FileStream.h"
#include "recorder/core/Samples.h"

#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tovrik {
namespace {

using test::EditorWindow;

// The extremes of Blocks first.. of a raw file, scanned sample by sample,
// appended to `blocks`.
void ScanBlocksFrom(const std::string& path, std::vector<BlockExtremes>& blocks) {
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(blocks.size() - 1) * BlockBytes);
    std::vector<std::int16_t> samples(2 * FramesPerBlock);
    while (file.read(reinterpret_cast<char*>(samples.data()), BlockBytes)) {
        BlockExtremes extremes{-32768, 32767, -32768, 32767};
        for (std::size_t i = 0; i < samples.size(); i += 2) {
            const std::int16_t left =
                ReadSample(reinterpret_cast<const std::uint8_t*>(&samples[i]));
            const std::int16_t right =
                ReadSample(reinterpret_cast<const std::uint8_t*>(&samples[i + 1]));
            extremes.MaxLeft = std::max(extremes.MaxLeft, left);
            extremes.MinLeft = std::min(extremes.MinLeft, left);
            extremes.MaxRight = std::max(extremes.MaxRight, right);
            extremes.MinRight = std::min(extremes.MinRight, right);
        }
        blocks.push_back(extremes);
    }
}

// A capture of any length without a file: Block b holds, in every frame
// pair, +level(b) and -level(b) on the left and the opposite half of it on
// the right.
class SynthesizedCapture : public Stream {
public:
    explicit SynthesizedCapture(std::uint32_t blocks) : blocks_(blocks) {}

    static std::int16_t Level(std::uint32_t block) {
        return static_cast<std::int16_t>(4000 + (block * 7919) % 26000);
    }
    static BlockExtremes Extremes(std::uint32_t block) {
        const std::int16_t level = Level(block);
        const auto half = static_cast<std::int16_t>(level / 2);
        return {level, static_cast<std::int16_t>(-level), half, static_cast<std::int16_t>(-half)};
    }

    std::size_t read(void* data, std::size_t size) override {
        const std::size_t count = static_cast<std::size_t>(
            std::clamp<std::int64_t>(this->size() - position_, 0, static_cast<std::int64_t>(size)));
        auto* bytes = static_cast<std::uint8_t*>(data);
        for (std::size_t i = 0; i < count;) {
            const std::int64_t at = position_ + static_cast<std::int64_t>(i);
            const BlockExtremes e = Extremes(static_cast<std::uint32_t>(at / BlockBytes) + 1);
            std::array<std::uint8_t, 8> pattern{};
            WriteSample(pattern.data(), e.MaxLeft);
            WriteSample(pattern.data() + 2, e.MinRight);
            WriteSample(pattern.data() + 4, e.MinLeft);
            WriteSample(pattern.data() + 6, e.MaxRight);
            const std::size_t end = std::min<std::size_t>(
                count, i + static_cast<std::size_t>(BlockBytes - at % BlockBytes));
            for (std::size_t offset = static_cast<std::size_t>(at % BlockBytes); i < end;
                 ++i, ++offset)
                bytes[i] = pattern[offset % pattern.size()];
        }
        position_ += static_cast<std::int64_t>(count);
        return count;
    }
    void write(const void*, std::size_t) override { throw FileError("the capture is read only"); }
    void seek(std::int64_t offset) override { position_ = offset; }
    std::int64_t position() const override { return position_; }
    std::int64_t size() const override { return std::int64_t{blocks_} * BlockBytes; }

private:
    std::uint32_t blocks_;
    std::int64_t position_ = 0;
};

class EditorWaveform : public EditorWindow {
protected:
    // Long enough for the coarsest zoom to leave the document past the view.
    static constexpr std::uint32_t Blocks = 210000;

    void RecordVaryingLevels() {
        state.AudioStream = std::make_unique<SynthesizedCapture>(Blocks);
        state.LengthBlocks = Blocks;
        capture_.assign(1, BlockExtremes{});
        for (std::uint32_t b = 1; b <= Blocks; ++b)
            capture_.push_back(SynthesizedCapture::Extremes(b));
        state.BlockPeakTables = capture_;
        state.BlockPeakTables.resize(PeakTableSize);
        edit_.assign(1, BlockExtremes{});
    }

    // Where each document Block lies, by the reading rule: the first
    // segment holding it (entry 0 unused).
    std::vector<BlockSource> SourcesOfDocument() const {
        std::vector<BlockSource> sources(std::size_t{state.LengthBlocks} + 1);
        std::vector<bool> found(sources.size(), false);
        const Level& level = editor->Document().Segments.Current();
        for (int row = 1; row <= level.SegCount; ++row) {
            const Segment& segment = level.Rows[static_cast<std::size_t>(row)];
            for (std::uint32_t k = 0; k < segment.SegLength; ++k) {
                const std::size_t block = std::size_t{segment.SegStart} + k;
                if (block < sources.size() && !found[block]) {
                    found[block] = true;
                    sources[block] = {segment.SegSource + k, segment.SegInCapture};
                }
            }
        }
        return sources;
    }

    // The column keyed by document Block m as the audio gives it: the
    // document's Blocks m - Z + 1..m, each read where the segment table puts
    // it.
    BlockExtremes ExpectedColumn(std::uint32_t m, std::uint32_t z,
                                 const std::vector<BlockSource>& sources) const {
        BlockExtremes column{-32768, 32767, -32768, 32767};
        for (std::uint32_t block = m >= z ? m - z + 1 : 1; block <= m; ++block) {
            const BlockSource& source = sources.at(block);
            const BlockExtremes& b = (source.InCapture ? capture_ : edit_).at(source.Block);
            column.MaxLeft = std::max(column.MaxLeft, b.MaxLeft);
            column.MinLeft = std::min(column.MinLeft, b.MinLeft);
            column.MaxRight = std::max(column.MaxRight, b.MaxRight);
            column.MinRight = std::min(column.MinRight, b.MinRight);
        }
        return column;
    }

    // Marks the rows of a channel line from the largest to the smallest
    // sample, its end point left out as a line's is.
    static void MarkLine(std::vector<char>& rows, int axis, int largest, int smallest,
                         float scale) {
        const int top = axis - static_cast<int>(std::lround(largest * static_cast<double>(scale)));
        const int bottom =
            axis - static_cast<int>(std::lround(smallest * static_cast<double>(scale)));
        const int end = top == bottom ? top + 1 : std::max(top, bottom);
        for (int y = std::min(top, bottom); y < end; ++y)
            rows.at(static_cast<std::size_t>(y)) = 1;
    }

    static std::string Span(const std::vector<char>& rows) {
        const auto first = std::find(rows.begin(), rows.end(), 1);
        if (first == rows.end())
            return "none";
        const auto last = std::find(rows.rbegin(), rows.rend(), 1);
        return std::to_string(first - rows.begin()) + ".." + std::to_string(rows.rend() - last - 1);
    }

    // The first shown column whose wave rows differ from the audio's
    // extremes, described; empty when every column agrees.
    std::string FirstWrongColumn(const std::string& step, const std::vector<BlockSource>& sources) {
        const EditorView& view = editor->View();
        const EditorGeometry& g = view.Geometry;
        const QImage picture = editor->ClientPicture();
        const qreal ratio = picture.devicePixelRatio();
        const QRgb wave = editor->Drawing().WaveColor.rgb();
        const QRgb selectedWave = editor->Drawing().SelectedWaveColor.rgb();
        const std::size_t rows = static_cast<std::size_t>(g.H()) + 1;
        // The insertion point's dotted line covers its column.
        const int cursorColumn = view.XOfBlock(state.CursorBlock) - g.WaveLeft;
        for (int c = 1; c < g.W(); ++c) {
            const std::uint32_t m = view.ColumnKeyBlock(c);
            if (m > state.LengthBlocks)
                break;
            if (c == cursorColumn)
                continue;
            const BlockExtremes peaks = ExpectedColumn(m, view.Z(), sources);
            std::vector<char> expected(rows, 0);
            MarkLine(expected, g.LeftAxis, peaks.MaxLeft, peaks.MinLeft, g.AmplitudeScale);
            MarkLine(expected, g.RightAxis, peaks.MaxRight, peaks.MinRight, g.AmplitudeScale);
            for (const int dot : {g.LeftAxis, g.RightAxis, g.MidLine - 1, g.MidLine, g.MidLine + 1})
                expected.at(static_cast<std::size_t>(dot)) = 0;
            std::vector<char> shown(rows, 0);
            const int x = qRound((g.WaveLeft + c) * ratio);
            for (std::size_t y = 0; y < rows; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(
                    picture.constScanLine(qRound((g.WaveTop + static_cast<int>(y)) * ratio)));
                shown[y] = line[x] == wave || line[x] == selectedWave;
            }
            if (shown != expected) {
                std::ostringstream text;
                text << step << ": Z " << view.Z() << ", column " << c << " (Block " << m
                     << ") shows rows " << Span(shown) << ", the audio gives " << Span(expected);
                return text.str();
            }
        }
        return {};
    }

    // Checks what the window shows now, then, at every zoom, the views at
    // the start, at the selection and at the end, and comes back to the zoom
    // it found.
    void ExpectEveryZoomRight(const std::string& step) {
        ScanBlocksFrom(state.EditFileName, edit_);
        const std::vector<BlockSource> sources = SourcesOfDocument();
        ASSERT_EQ(FirstWrongColumn(step, sources), "");
        const int zoom = editor->View().ZoomIndex;
        const std::uint32_t selStart = state.SelStart;
        while (editor->View().ZoomIndex > MinZoomIndex)
            editor->BtnIncClick();
        for (;;) {
            ViewScrollBar& bar = *editor->ScrollBar;
            const int atSelection =
                static_cast<int>(std::int64_t{selStart} * ScrollRange / state.LengthBlocks);
            for (const int position : {0, atSelection - bar.VisiblePage() / 4, bar.maximum()}) {
                bar.setValue(std::clamp(position, 0, bar.maximum()));
                ASSERT_EQ(FirstWrongColumn(step, sources), "");
            }
            // The view goes coarser only while the document goes on past it.
            bar.setValue(0);
            const int before = editor->View().ZoomIndex;
            editor->BtnDecClick();
            if (editor->View().ZoomIndex == before)
                break;
        }
        ASSERT_EQ(editor->View().ZoomIndex, MaxZoomIndex);
        while (editor->View().ZoomIndex > zoom)
            editor->BtnIncClick();
        editor->ScrollBar->setValue(0);
    }

    // The true extremes of the capture's and Edit.raw's Blocks.
    std::vector<BlockExtremes> capture_;
    std::vector<BlockExtremes> edit_;
};

TEST_F(EditorWaveform, AfterEffectsUndoRedoAndClicks_ShowsTheAudiosExtremesAtEveryZoom) {
    RecordVaryingLevels();
    Open();
    // The order of the report: fades at both ends, then a click.
    const auto select = [this](std::uint32_t first, std::uint32_t last) {
        state.SelStart = first;
        state.SelEnd = last;
    };
    select(3, 31);
    editor->menuFadeInClick();
    ExpectEveryZoomRight("fade in 3..31");
    if (HasFatalFailure())
        return;
    select(Blocks - 40, Blocks + 5);
    editor->menuFadeOutClick();
    ExpectEveryZoomRight("fade out to the end");

    std::mt19937 random(31);
    const auto below = [&random](std::uint32_t n) {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
    };
    for (int step = 0; step < 16; ++step) {
        // Effects close together, so that they overlap and meet.
        const std::uint32_t first = 1 + below(4000);
        select(first, std::min(Blocks, first + 1 + below(400)));
        std::string name;
        switch (below(7)) {
        case 0:
            editor->menuFadeInClick();
            name = "fade in";
            break;
        case 1:
            editor->menuFadeOutClick();
            name = "fade out";
            break;
        case 2:
            dialogs.inputAnswers = {std::to_string(20 + below(200))};
            editor->menuAmplifyClick();
            name = "amplify";
            break;
        case 3:
            editor->menuNormalizeClick();
            name = "normalize";
            break;
        case 4:
            editor->menuUndoClick();
            name = "undo";
            break;
        case 5:
            editor->menuRedoClick();
            name = "redo";
            break;
        default: {
            const EditorGeometry& g = editor->View().Geometry;
            const int x =
                g.WaveLeft + 1 + static_cast<int>(below(static_cast<std::uint32_t>(g.W() - 2)));
            const int y = g.WaveTop + g.H() / 3;
            SendMouse(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
            SendMouse(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
            name = "click";
        }
        }
        ExpectEveryZoomRight("step " + std::to_string(step) + " " + name + " " +
                             std::to_string(state.SelStart) + ".." + std::to_string(state.SelEnd));
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(dialogs.messages().empty()) << dialogs.messages().front();
    }
}

} // namespace
} // namespace tovrik
