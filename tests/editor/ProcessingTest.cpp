// Tests of editing and effects on the segment table, with their files and
// progress.

#include "recorder/editor/Processing.h"

#include "recorder/core/Samples.h"
#include "recorder/core/WorkFiles.h"
#include "tests/support/ConstantBlock.h"
#include "tests/support/CountingStream.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace tovrik {
namespace {

using test::ConstantBlock;
using test::CountingStream;
using test::StreamCounts;
using test::TempDir;
using Bytes = std::vector<std::uint8_t>;
using Blocks = std::vector<Bytes>;

// Capture Block b: samples that differ from Block to Block and from frame to
// frame, so a wrong or shifted Block never compares equal.
Bytes CaptureBlock(std::uint32_t b) {
    // Fills one Block with FramesPerBlock frames of 4 bytes each, the left sample at offset 0 and
    // the right at offset 2. The sums are unsigned, so the modulo gives 0..39999 and 0..35999.
    // Subtracting and casting to int16 then leaves left in -20000..19999 and right in
    // -18000..17999, so no capture sample reaches either end of the 16-bit range. Frame 0 of Block
    // 1: left = 1009 - 20000 = -18991, right = 584 - 18000 = -17416.
    Bytes block(BlockBytes);
    for (std::uint32_t frame = 0; frame < FramesPerBlock; ++frame) {
        const auto left = static_cast<std::int16_t>((b * 1009 + frame * 13) % 40000 - 20000);
        const auto right = static_cast<std::int16_t>((b * 577 + frame * 29 + 7) % 36000 - 18000);
        WriteSample(block.data() + 4 * frame, left);
        WriteSample(block.data() + 4 * frame + 2, right);
    }
    return block;
}

// Numbers the Blocks from 1, so document Block k holds CaptureBlock(k) until an edit moves it. The
// clipboard checks in CopySelection rely on that when they compare clipboard Block k+1 with
// CaptureBlock(selStart + k).
Blocks CaptureBlocks(std::uint32_t count) {
    Blocks blocks;
    for (std::uint32_t b = 1; b <= count; ++b)
        blocks.push_back(CaptureBlock(b));
    return blocks;
}

// The commands as the window runs them. Selection commands work on a..b;
// insertions on the cursor a; `value` is the percent of Amplify or the Blocks
// of Silence.
enum class Op {
    Copy,
    Cut,
    Delete,
    Paste,
    Silence,
    FadeIn,
    FadeOut,
    Amplify,
    Normalize,
    Undo,
    Redo
};

// a and b are Block numbers counted from 1, and value matters only to Amplify and Silence. The
// brace form {Op::Silence, 10, 0, 3} gives cursor 10, an unused b and 3 Blocks; Undo and Redo
// leave all three at 0.
struct Step {
    Op op;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::int32_t value = 0;
};

// The document edited the plain way: a list of Blocks per undo level,
// changed directly.
class ReferenceEditor {
public:
    // Level 0 is the capture itself with selection 0..0. NewLevel overwrites that selection with
    // the live one when the first edit leaves level 0, so an Undo back to it restores the
    // selection that was in force at that edit.
    explicit ReferenceEditor(Blocks document) { levels_.push_back({std::move(document), 0, 0}); }

    const Blocks& Document() const { return levels_[current_].document; }
    // Public so the fixture can set them in step with SharedState. The selection is inclusive:
    // 3..7 covers five Blocks. Equal ends count as no selection for Copy, Delete and every effect.
    std::uint32_t SelStart = 1, SelEnd = 1, CursorBlock = 1;
    std::size_t Level() const { return current_; }

    // Mirrors Processing's commands one by one. Every change goes through NewLevel exactly once
    // per command, so Cut (Copy then Delete) makes a single level, as the Cut test expects of the
    // document.
    void Run(const Step& step) {
        switch (step.op) {
        case Op::Copy:
            Copy();
            break;
        case Op::Cut:
            Copy();
            Delete();
            break;
        case Op::Delete:
            Delete();
            break;
        case Op::Paste:
            // Pastes clip_ even when it is empty. Insert then still makes a level, with the
            // selection start..start, which PasteBeforeAnyCopy expects of the document too.
            Insert(clip_);
            break;
        case Op::Silence:
            // Silence is step.value Blocks of zero bytes, inserted at the cursor the same way as a
            // paste.
            Insert(Blocks(static_cast<std::size_t>(step.value), Bytes(BlockBytes, 0)));
            break;
        case Op::FadeIn:
            Process(Effect::FadeIn(SelStart, SelEnd));
            break;
        case Op::FadeOut:
            Process(Effect::FadeOut(SelStart, SelEnd));
            break;
        case Op::Amplify:
            Process(Effect::Amplify(step.value));
            break;
        case Op::Normalize:
            Process(Effect::Normalize());
            break;
        case Op::Undo:
            // Undo and Redo past either end of the kept levels do nothing: they make no level and
            // keep the selection.
            if (current_ > 0)
                Arrive(current_ - 1);
            break;
        case Op::Redo:
            if (current_ + 1 < levels_.size())
                Arrive(current_ + 1);
            break;
        }
    }

    // Used after a failed Copy, which leaves the document's clipboard empty, so that the next
    // Paste agrees on both sides.
    void ClearClipboard() { clip_.clear(); }

private:
    struct Snapshot {
        Blocks document;
        std::uint32_t selStart, selEnd;
    };

    // The selected Blocks that exist, as indexes first..last (exclusive).
    std::pair<std::size_t, std::size_t> Selected() const {
        // Clamps both ends to the document size. On 20 Blocks, 18..22 gives indexes 17..20, that
        // is three Blocks. A selection wholly past the end gives first == last and touches
        // nothing.
        const std::size_t size = Document().size();
        return {std::min<std::size_t>(SelStart - 1, size), std::min<std::size_t>(SelEnd, size)};
    }

    void Copy() {
        if (SelStart == SelEnd)
            return;
        const auto [first, last] = Selected();
        clip_.assign(Document().begin() + first, Document().begin() + last);
    }

    void Delete() {
        if (SelStart == SelEnd)
            return;
        const auto [first, last] = Selected();
        Blocks next = Document();
        next.erase(next.begin() + first, next.begin() + last);
        // The cursor goes to the first deleted Block and the selection collapses to 1..1. After
        // Delete or Cut the document must match both.
        CursorBlock = SelStart;
        NewLevel(std::move(next), 1, 1);
    }

    void Insert(const Blocks& inserted) {
        const std::size_t size = Document().size();
        // The inserted Blocks follow Block `after`. A cursor of 0, or one past the last Block,
        // appends at the end, so in an empty document the paste starts at Block 1. Example: cursor
        // 30 on 30 Blocks with a 3-Block clip gives after 30 and a selection of 31..34 over a
        // document of 33 Blocks.
        const std::size_t after = CursorBlock >= 1 && CursorBlock <= size ? CursorBlock : size;
        Blocks next = Document();
        next.insert(next.begin() + after, inserted.begin(), inserted.end());
        const auto start = static_cast<std::uint32_t>(after + 1);
        NewLevel(std::move(next), start, start + static_cast<std::uint32_t>(inserted.size()));
    }

    void Process(Effect effect) {
        if (SelStart == SelEnd)
            return;
        const auto [first, last] = Selected();
        Blocks next = Document();
        // Computed for every effect but used only by Normalize. It is taken from the selection
        // before any Block changes, so every selected Block is scaled by the same factor.
        const float factor = NormalizeFactor(first, last);
        for (std::size_t i = first; i < last; ++i) {
            Bytes processed(BlockBytes);
            switch (effect.Kind) {
            case EffectKind::FadeIn:
                FadeInBlock(next[i].data(), processed.data(), effect.Ramp);
                break;
            case EffectKind::FadeOut:
                FadeOutBlock(next[i].data(), processed.data(), effect.Ramp);
                break;
            case EffectKind::Amplify:
                AmplifyBlock(next[i].data(), processed.data(), effect.AmpFactor);
                break;
            case EffectKind::Normalize:
                NormalizeBlock(next[i].data(), processed.data(), factor);
                break;
            }
            // Each Block is processed into a fresh buffer that replaces the one in the copy. The
            // current level's Blocks stay as they were, for Undo.
            next[i] = processed;
        }
        NewLevel(std::move(next), SelStart, SelEnd);
    }

    // 32767 over the largest magnitude of the samples themselves.
    float NormalizeFactor(std::size_t first, std::size_t last) const {
        // Scans 2*FramesPerBlock two-byte samples per Block, both channels. The clamp at 1 keeps
        // silence from dividing by zero and gives it the factor 32767. A sample of -32768 has
        // magnitude 32768, which is clamped to 32767 and gives the factor 1.0, so
        // NormalizeSelection expects it unchanged.
        int peak = 0;
        for (std::size_t i = first; i < last; ++i)
            for (std::uint32_t n = 0; n < 2 * FramesPerBlock; ++n)
                peak = std::max(peak, std::abs(int{ReadSample(Document()[i].data() + 2 * n)}));
        peak = std::clamp(peak, 1, 32767);
        return 32767.0f / static_cast<float>(peak);
    }

    void NewLevel(Blocks document, std::uint32_t selStart, std::uint32_t selEnd) {
        // Saves the live selection into the level being left. Undo to that level then restores the
        // selection in force when the edit started, for example 3..9 before a paste at 7.
        levels_[current_].selStart = SelStart;
        levels_[current_].selEnd = SelEnd;
        // Drops every redo level, so after Undo a new edit ends Redo, and the next Redo does
        // nothing.
        levels_.resize(current_ + 1);
        levels_.push_back({std::move(document), selStart, selEnd});
        // Keeps at most MaxEditLevel+1 snapshots by dropping the oldest. current_ is then the last
        // index, so it never exceeds MaxEditLevel.
        if (levels_.size() > MaxEditLevel + 1)
            levels_.erase(levels_.begin());
        current_ = levels_.size() - 1;
        SelStart = selStart;
        SelEnd = selEnd;
    }

    // Moves between kept levels without copying any Blocks. The selection comes from the snapshot;
    // the cursor is left as it is.
    void Arrive(std::size_t level) {
        current_ = level;
        SelStart = levels_[level].selStart;
        SelEnd = levels_[level].selEnd;
    }

    std::vector<Snapshot> levels_;
    std::size_t current_ = 0;
    Blocks clip_;
};

// A stream that fails once, after a number of reads or writes, and then
// works again: the failing write leaves half its bytes behind, as a full
// disk may; the failing read is short.
class FailingStream : public Stream {
public:
    // The counters count calls, not bytes, and the call made while a counter is 0 fails. So 0
    // fails the first call, 1 the second and 3 the fourth, while INT_MAX keeps that direction
    // working for any test here.
    FailingStream(std::unique_ptr<Stream> inner, int writesBeforeFailure, int readsBeforeFailure)
        : inner_(std::move(inner)), writesLeft_(writesBeforeFailure),
          readsLeft_(readsBeforeFailure) {}

    std::size_t read(void* data, std::size_t size) override {
        // The post-decrement takes the counter below zero after the failure, so it never reaches 0
        // again. Later reads pass through whole, which lets the retry in FailingFile succeed on
        // the same stream.
        if (readsLeft_-- == 0)
            return inner_->read(data, size / 2);
        return inner_->read(data, size);
    }
    void write(const void* data, std::size_t size) override {
        if (writesLeft_-- == 0) {
            // Half the bytes reach the inner stream before the throw, so the file's size and
            // position move as after a partial write. The retry then runs over that leftover.
            inner_->write(data, size / 2);
            throw FileError("Write error: no space left on device");
        }
        inner_->write(data, size);
    }
    // seek, position and size pass straight through and never count toward a failure.
    void seek(std::int64_t offset) override { inner_->seek(offset); }
    std::int64_t position() const override { return inner_->position(); }
    std::int64_t size() const override { return inner_->size(); }

private:
    std::unique_ptr<Stream> inner_;
    std::int64_t writesLeft_;
    std::int64_t readsLeft_;
};

class ProcessingFixture : public testing::Test {
public:
    ProcessingFixture() {
        // The work files go under the temporary directory. SetWorkFileNames fills in the names,
        // such as CaptureFileName, that Open writes to.
        state.WorkFolder = dir.path().string();
        SetWorkFileNames(state);
    }

    // Writes the capture file with its peak tables and opens the editor's
    // document on it, as the editor finds a finished recording.
    void Open(const Blocks& capture) {
        // Writes the raw Blocks back to back with no header, Block k at offset (k-1)*BlockBytes.
        // The file is closed before it is reopened for reading as the capture source.
        std::ofstream file(state.CaptureFileName, std::ios::binary | std::ios::trunc);
        for (const Bytes& block : capture)
            file.write(reinterpret_cast<const char*>(block.data()), BlockBytes);
        file.close();
        state.AudioStream =
            std::make_unique<FileStream>(state.CaptureFileName, FileStream::Mode::Read);
        // Sized capture.size()+2. Entries 1..size hold each Block's scanned extremes, while entry
        // 0 and entry size+1 stay default.
        state.BlockPeakTables.assign(capture.size() + 2, BlockExtremes{});
        for (std::size_t b = 1; b <= capture.size(); ++b)
            state.BlockPeakTables[b] = ScanBlockExtremes(capture[b - 1].data());
        document.CreateWorkFiles();
        const auto length = static_cast<std::uint32_t>(capture.size());
        // Level zero is built over the whole capture. LengthBlocks, the selection and the cursor
        // are then set to match a fresh ReferenceEditor holding the same Blocks.
        document.Segments.BuildLevelZero(length, false, 0);
        state.LengthBlocks = length;
        state.SelStart = state.SelEnd = state.CursorBlock = 1;
        // The reference is rebuilt, so each Open starts both sides at level 0 with an empty
        // clipboard.
        reference = std::make_unique<ReferenceEditor>(capture);
    }

    void Select(std::uint32_t first, std::uint32_t last) {
        // Both sides always receive the same selection; a difference later points at the code
        // under test, not at the setup.
        state.SelStart = reference->SelStart = first;
        state.SelEnd = reference->SelEnd = last;
    }

    void PlaceCursor(std::uint32_t block) { state.CursorBlock = reference->CursorBlock = block; }

    // Sets the selection or the cursor the step works on and runs it.
    void RunOnDocument(const Step& step) {
        // First sets the input the command reads: the cursor for Paste and Silence, the selection
        // a..b for the rest, and nothing for Undo and Redo, which take the selection the levels
        // give. Only the document runs here, so a test can let it throw without moving the
        // reference.
        switch (step.op) {
        case Op::Paste:
        case Op::Silence:
            PlaceCursor(step.a);
            break;
        case Op::Undo:
        case Op::Redo:
            break;
        default:
            Select(step.a, step.b);
        }
        switch (step.op) {
        case Op::Copy:
            processing.CopySelection();
            break;
        case Op::Cut:
            // Copy runs before Delete so the clipboard gets the Blocks before they leave the
            // document.
            processing.CopySelection();
            processing.DeleteSelection();
            break;
        case Op::Delete:
            processing.DeleteSelection();
            break;
        case Op::Paste:
            processing.InsertBlocksAtCursor(InsertKind::Paste);
            break;
        case Op::Silence:
            processing.InsertBlocksAtCursor(InsertKind::Silence,
                                            static_cast<std::uint32_t>(step.value));
            break;
        case Op::FadeIn:
            // FadeIn and FadeOut get the step's range, the same as the selection just set, so the
            // ramp spans what the reference ramps.
            processing.ApplyEffect(Effect::FadeIn(step.a, step.b));
            break;
        case Op::FadeOut:
            processing.ApplyEffect(Effect::FadeOut(step.a, step.b));
            break;
        case Op::Amplify:
            processing.ApplyEffect(Effect::Amplify(step.value));
            break;
        case Op::Normalize:
            processing.ApplyEffect(Effect::Normalize());
            break;
        case Op::Undo:
            processing.UndoStep();
            break;
        case Op::Redo:
            processing.RedoStep();
            break;
        }
    }

    void Run(const Step& step) {
        // The document runs first. If it throws, the reference never runs, so a failed step leaves
        // both sides at the old document.
        RunOnDocument(step);
        reference->Run(step);
    }

    // The document read back Block by Block at the current level.
    Blocks ReadDocument() {
        // Stops at the first Block that ReadBlock refuses. A document shorter than LengthBlocks
        // then shows up as a shorter list, whose count MatchesReference reports.
        Blocks blocks;
        for (std::uint32_t i = 1; i <= state.LengthBlocks; ++i) {
            Bytes block(BlockBytes);
            if (!document.ReadBlock(i, block.data()))
                break;
            blocks.push_back(block);
        }
        return blocks;
    }

    // Audio, extremes, length, selection and level equal the reference's.
    testing::AssertionResult MatchesReference() {
        const Blocks& expected = reference->Document();
        if (state.LengthBlocks != expected.size())
            return testing::AssertionFailure()
                   << "LengthBlocks " << state.LengthBlocks << ", expected " << expected.size();
        const Blocks actual = ReadDocument();
        if (actual.size() != expected.size())
            return testing::AssertionFailure() << "only " << actual.size() << " Blocks readable";
        Bytes pastTheEnd(BlockBytes);
        // Block LengthBlocks+1 must be unreadable. This catches a segment table that still reaches
        // Blocks a delete removed.
        if (document.ReadBlock(state.LengthBlocks + 1, pastTheEnd.data()))
            return testing::AssertionFailure() << "a Block past the end is readable";
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (actual[i] != expected[i])
                return testing::AssertionFailure() << "Block " << i + 1 << " differs";
            const auto block = static_cast<std::uint32_t>(i + 1);
            // Compares the document's stored extremes with a fresh scan of the expected bytes, so
            // processed and pasted Blocks must carry extremes of their new content.
            if (document.Extremes(block) != ScanBlockExtremes(expected[i].data()))
                return testing::AssertionFailure() << "extremes of Block " << i + 1 << " differ";
        }
        if (state.SelStart != reference->SelStart || state.SelEnd != reference->SelEnd)
            return testing::AssertionFailure()
                   << "selection " << state.SelStart << ".." << state.SelEnd << ", expected "
                   << reference->SelStart << ".." << reference->SelEnd;
        // The cursor and the clipboard are not compared here; the tests that care check them
        // separately.
        if (document.Segments.EditLevel != reference->Level())
            return testing::AssertionFailure() << "level " << document.Segments.EditLevel
                                               << ", expected " << reference->Level();
        return testing::AssertionSuccess();
    }

    TempDir dir;
    SharedState state;
    EditDocument document{state};
    int messageRuns = 0;
    std::vector<float> progress;
    // Counts each call as one message run and records ProgressPercent at that moment. Tests read
    // both to check how often a long operation reports and how far it got. The callback is built
    // after state and document, as the members are declared.
    Processing processing{state, document, [this] {
                              ++messageRuns;
                              progress.push_back(state.ProgressPercent);
                          }};
    std::unique_ptr<ReferenceEditor> reference;
};

struct Scenario {
    const char* name;
    std::uint32_t captureBlocks;
    std::vector<Step> steps;
};

class EditScenario : public ProcessingFixture, public testing::WithParamInterface<Scenario> {};

TEST_P(EditScenario, EveryStepLeavesTheDocumentOfThePlainEdit) {
    // The ASSERT stops at the first mismatch, so later steps don't pile their failures on top of a
    // document that is already wrong.
    Open(CaptureBlocks(GetParam().captureBlocks));
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        Run(GetParam().steps[i]);
        ASSERT_TRUE(MatchesReference()) << "after step " << i + 1;
    }
}

// Each Delete of 2..3 removes two Blocks, so 52 deletes take 120 Blocks down to 16. Any of the 51
// Undo steps that reaches past the oldest kept level does nothing, then one Redo follows.
std::vector<Step> DeletesThenUndos(int deletes, int undos) {
    std::vector<Step> steps;
    for (int i = 0; i < deletes; ++i)
        steps.push_back({Op::Delete, 2, 3});
    for (int i = 0; i < undos; ++i)
        steps.push_back({Op::Undo});
    steps.push_back({Op::Redo});
    return steps;
}

// The lambda at the end makes each Scenario's name the test name, so names must stay unique and
// usable as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Edits, EditScenario,
    testing::Values(
        Scenario{"DeleteInside_UndoRedo",
                 30,
                 {{Op::Delete, 10, 20}, {Op::Undo}, {Op::Undo}, {Op::Redo}, {Op::Redo}}},
        Scenario{"DeleteFromStartAndToEnd", 30, {{Op::Delete, 1, 10}, {Op::Delete, 15, 20}}},
        Scenario{"SelectAllDelete_ThenPasteIntoTheEmptyDocument",
                 30,
                 {{Op::Copy, 3, 5},
                  {Op::Delete, 1, 30},
                  {Op::Paste, 1},
                  {Op::Undo},
                  {Op::Undo},
                  {Op::Redo},
                  {Op::Redo}}},
        Scenario{"DeleteToTheEnd_PasteWithCursorPastTheEndGoesAtTheEnd",
                 30,
                 {{Op::Copy, 2, 4}, {Op::Delete, 25, 30}, {Op::Paste, 25}}},
        Scenario{"PasteAtTheLastBlock_EffectOneBlockPastTheEnd",
                 30,
                 {{Op::Copy, 5, 7}, {Op::Paste, 30}, {Op::Amplify, 31, 34, 150}, {Op::Undo}}},
        Scenario{"EffectsAcrossPasteBoundaries",
                 30,
                 {{Op::Copy, 3, 8},
                  {Op::Paste, 12},
                  {Op::FadeIn, 10, 20},
                  {Op::FadeOut, 5, 25},
                  {Op::Normalize, 1, 36},
                  {Op::Undo},
                  {Op::Undo},
                  {Op::Undo},
                  {Op::Redo},
                  {Op::Redo},
                  {Op::Redo}}},
        Scenario{"CutPasteSilenceAmplifyDelete_UndoThenNewEditDropsRedo",
                 40,
                 {{Op::Cut, 5, 9},
                  {Op::Paste, 20},
                  {Op::Cut, 1, 3},
                  {Op::Paste, 1},
                  {Op::Silence, 10, 0, 3},
                  {Op::Amplify, 8, 15, -50},
                  {Op::Delete, 2, 12},
                  {Op::Undo},
                  {Op::Undo},
                  {Op::Undo},
                  {Op::Undo},
                  {Op::Redo},
                  {Op::Redo},
                  {Op::Delete, 30, 33},
                  {Op::Redo},
                  {Op::Undo}}},
        // Effects longer than the runs Edit.raw is written in, across the
        // seams a paste left, and over Blocks processed before.
        Scenario{"LongEffectsAcrossPastes",
                 200,
                 {{Op::Copy, 10, 40},
                  {Op::Paste, 150},
                  {Op::FadeIn, 5, 200},
                  {Op::Amplify, 60, 231, 130},
                  {Op::Undo},
                  {Op::FadeOut, 1, 231}}},
        Scenario{"ShorterCopyOverALongerClip_PastesOnlyTheNewClip",
                 20,
                 {{Op::Copy, 1, 8}, {Op::Copy, 15, 16}, {Op::Paste, 3}}},
        Scenario{"SilenceAtTheStart_NormalizedWithItsNeighbours",
                 20,
                 {{Op::Silence, 1, 0, 2}, {Op::Normalize, 2, 6}, {Op::FadeOut, 1, 4}}},
        Scenario{"NoSelection_ChangesNothing",
                 20,
                 {{Op::Copy, 4, 4},
                  {Op::Delete, 4, 4},
                  {Op::FadeIn, 4, 4},
                  {Op::Normalize, 4, 4},
                  {Op::Undo},
                  {Op::Redo}}},
        // Past level 50 the oldest level goes: 50 Undo steps reach the
        // document after the first two deletions.
        Scenario{"FiftyTwoEdits_KeepTheLastFiftyLevels", 120, DeletesThenUndos(52, 51)}),
    [](const testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// The clipboard is empty, yet a paste at cursor 7 still makes level 1 with the selection 8..8, and
// EditBlocks() must stay 0.
TEST_F(ProcessingFixture, PasteBeforeAnyCopy_MakesAnEqualLevelWithAnEmptySelection) {
    Open(CaptureBlocks(20));
    Select(3, 9);
    Run({Op::Paste, 7});
    EXPECT_TRUE(MatchesReference());
    EXPECT_EQ(document.Segments.EditLevel, 1);
    EXPECT_EQ(state.SelStart, 8u);
    EXPECT_EQ(state.SelEnd, 8u);
    EXPECT_EQ(document.EditBlocks(), 0u);
    Run({Op::Undo});
    EXPECT_TRUE(MatchesReference()) << "Undo gives back the selection 3..9";
}

// DC offsets are set to nonzero values. The copy of 4..6 pasted at 10 lands at Blocks 11..13, so
// Block 11 must equal CaptureBlock(4) byte for byte.
TEST_F(ProcessingFixture, PasteWhileDcOffsetsAreSet_KeepsTheClipUnchanged) {
    Open(CaptureBlocks(20));
    state.DcOffsetLeft = 120;
    state.DcOffsetRight = -75;
    Run({Op::Copy, 4, 6});
    Run({Op::Paste, 10});
    EXPECT_TRUE(MatchesReference());
    Bytes pasted(BlockBytes);
    ASSERT_TRUE(document.ReadBlock(11, pasted.data()));
    EXPECT_EQ(pasted, CaptureBlock(4));
}

// 6..9 inclusive is four Blocks. The cursor lands on 6, the old SelStart, and TopLevel 1 shows
// that copy plus delete made only one level.
TEST_F(ProcessingFixture, Cut_FillsTheClipboardAndRemovesTheBlocksInOneLevel) {
    Open(CaptureBlocks(20));
    Run({Op::Cut, 6, 9});
    EXPECT_TRUE(MatchesReference());
    EXPECT_EQ(document.ClipBlocks, 4u);
    EXPECT_EQ(document.Segments.EditLevel, 1);
    EXPECT_EQ(document.Segments.TopLevel, 1);
    EXPECT_EQ(state.CursorBlock, 6u);
}

struct CopyCase {
    const char* name;
    std::uint32_t selStart, selEnd;
    std::uint32_t clipBlocks;
};

class CopySelection : public ProcessingFixture, public testing::WithParamInterface<CopyCase> {};

// Expects one message run per copied Block. The clipboard is read back at offset k*BlockBytes, and
// Copy must make no level.
TEST_P(CopySelection, WritesTheExistingSelectedBlocksToTheClipboard) {
    const CopyCase& c = GetParam();
    Open(CaptureBlocks(20));
    Select(c.selStart, c.selEnd);
    processing.CopySelection();
    ASSERT_EQ(document.ClipBlocks, c.clipBlocks);
    EXPECT_EQ(messageRuns, static_cast<int>(c.clipBlocks));
    Bytes block(BlockBytes);
    for (std::uint32_t k = 0; k < c.clipBlocks; ++k) {
        document.ClipStream->seek(std::int64_t{k} * BlockBytes);
        ASSERT_EQ(document.ClipStream->read(block.data(), BlockBytes), BlockBytes);
        EXPECT_EQ(block, CaptureBlock(c.selStart + k)) << "clipboard Block " << k + 1;
    }
    EXPECT_EQ(document.Segments.EditLevel, 0) << "Copy makes no level";
}

// On 20 Blocks, 18..22 copies Blocks 18..20, that is 3. The case 5..5 is no selection, so it
// copies nothing and runs no messages.
INSTANTIATE_TEST_SUITE_P(Cases, CopySelection,
                         testing::Values(CopyCase{"WithinTheDocument", 3, 7, 5},
                                         CopyCase{"PastTheEnd_OnlyExistingBlocks", 18, 22, 3},
                                         CopyCase{"WholeDocument", 1, 20, 20},
                                         CopyCase{"NoSelection_NothingCopied", 5, 5, 0}),
                         [](const testing::TestParamInfo<CopyCase>& info) {
                             return info.param.name;
                         });

struct ProgressCase {
    const char* name;
    Step step;
    int messageRuns;
};

class ProgressOfLongOperations : public ProcessingFixture,
                                 public testing::WithParamInterface<ProgressCase> {};

// The copy of 2..6 gives Paste a 5-Block clipboard, and the counters are then cleared so only the
// step's reports count. The ASSERT on the count comes before progress.back(); every case expects
// at least one run, so the vector is not empty there.
TEST_P(ProgressOfLongOperations, LetsMessagesRunAfterEachBlockAndEndsAtHundred) {
    Open(CaptureBlocks(20));
    Run({Op::Copy, 2, 6});
    messageRuns = 0;
    progress.clear();
    Run(GetParam().step);
    EXPECT_TRUE(MatchesReference());
    ASSERT_EQ(messageRuns, GetParam().messageRuns);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FLOAT_EQ(progress.back(), 100.0f);
}

// The expected counts are the Blocks handled: Copy 3..10 is 8, Paste is the 5-Block clip, Silence
// is 7, FadeIn 11..20 is 10 and Normalize is all 20.
INSTANTIATE_TEST_SUITE_P(Cases, ProgressOfLongOperations,
                         testing::Values(ProgressCase{"Copy", {Op::Copy, 3, 10}, 8},
                                         ProgressCase{"Paste", {Op::Paste, 4}, 5},
                                         ProgressCase{"Silence", {Op::Silence, 4, 0, 7}, 7},
                                         ProgressCase{"FadeIn", {Op::FadeIn, 11, 20}, 10},
                                         ProgressCase{"Normalize", {Op::Normalize, 1, 20}, 20}),
                         [](const testing::TestParamInfo<ProgressCase>& info) {
                             return info.param.name;
                         });

struct PeakCase {
    const char* name;
    std::vector<std::pair<std::int16_t, std::int16_t>> blocks; // constant left, right
    std::uint32_t selStart, selEnd;
    float factor;
    std::int64_t clippingLevel; // percent shown by Amplify
};

class FindSelectionPeak : public ProcessingFixture, public testing::WithParamInterface<PeakCase> {};

TEST_P(FindSelectionPeak, GivesFullScaleOverTheLargestMagnitude) {
    const PeakCase& c = GetParam();
    Blocks capture;
    for (const auto& [left, right] : c.blocks)
        capture.push_back(ConstantBlock(left, right));
    Open(capture);
    Select(c.selStart, c.selEnd);
    const float q = processing.FindSelectionPeak();
    // The compare is exact, because each expected factor comes from the same float division of
    // 32767 by the peak.
    EXPECT_EQ(q, c.factor);
    // Example: peak 10000 gives 3.2767, times 100 is 327.67, which rounds to 328. Peak 20000 gives
    // 1.63835, which rounds to 164. Silence gives 32767, so 3276700.
    EXPECT_EQ(RoundHalfEven(q * 100.0), c.clippingLevel);
}

// With 2..3 on two Blocks only Block 2 counts: 32767/2000 is about 16.3835, giving 1638. The
// selection 1..1 still reads Block 1, at 4000, and 2..2 passes over its 30000 neighbours.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindSelectionPeak,
    testing::Values(
        PeakCase{"Peak10000_Clips328", {{10000, -5000}, {2000, 3000}}, 1, 2, 3.2767f, 328},
        PeakCase{
            "SmallestRightSample", {{100, -100}, {50, -20000}}, 1, 2, 32767.0f / 20000.0f, 164},
        PeakCase{"LowestSample_FactorOne", {{-32768, 0}, {100, 100}}, 1, 2, 1.0f, 100},
        PeakCase{"Silence_Factor32767", {{0, 0}, {0, 0}}, 1, 2, 32767.0f, 3276700},
        PeakCase{"BlockPastTheEnd_PassedOver",
                 {{1000, 1000}, {2000, 2000}},
                 2,
                 3,
                 32767.0f / 2000.0f,
                 1638},
        PeakCase{
            "NoSelection_BlockAtSelStart", {{4000, 0}, {30000, 0}}, 1, 1, 32767.0f / 4000.0f, 819},
        PeakCase{"OutsideTheSelection_NotCounted",
                 {{30000, 0}, {8000, 0}, {30000, 0}},
                 2,
                 2,
                 32767.0f / 8000.0f,
                 410}),
    [](const testing::TestParamInfo<PeakCase>& info) { return info.param.name; });

TEST_F(ProcessingFixture, FindSelectionPeak_ReadsTheExtremesOfProcessedBlocks) {
    Open({ConstantBlock(5000, -2500), ConstantBlock(5000, -2500), ConstantBlock(100, 100)});
    // Amplify 200 acts on Blocks 1..2. The expected 3.2767 is 32767/10000, so the peak must come
    // from the processed Blocks' extremes, not from the capture's 5000 or from Block 3's 100.
    Run({Op::Amplify, 1, 2, 200});
    Select(1, 3);
    EXPECT_EQ(processing.FindSelectionPeak(), 3.2767f);
}

struct NormalizeCase {
    const char* name;
    std::int16_t left, right;
    std::int16_t expectedLeft, expectedRight;
};

class NormalizeSelection : public ProcessingFixture,
                           public testing::WithParamInterface<NormalizeCase> {};

TEST_P(NormalizeSelection, ScalesToFullScaleInANewLevel) {
    const NormalizeCase& c = GetParam();
    // Two equal constant Blocks are normalized in one step. Peak 16384 gives the factor
    // 32767/16384 and samples of ±32767. The low sample -32768 gives the factor 1, so both samples
    // stay. Silence stays 0.
    Open({ConstantBlock(c.left, c.right), ConstantBlock(c.left, c.right)});
    Run({Op::Normalize, 1, 2});
    EXPECT_EQ(document.Segments.EditLevel, 1);
    Bytes block(BlockBytes);
    for (std::uint32_t i : {1u, 2u}) {
        ASSERT_TRUE(document.ReadBlock(i, block.data()));
        EXPECT_EQ(block, ConstantBlock(c.expectedLeft, c.expectedRight)) << "Block " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeSelection,
    testing::Values(NormalizeCase{"Peak16384", 16384, -16384, 32767, -32767},
                    NormalizeCase{"LowestSample_Unchanged", -32768, 1000, -32768, 1000},
                    NormalizeCase{"Silence_StaysSilent", 0, 0, 0, 0}),
    [](const testing::TestParamInfo<NormalizeCase>& info) { return info.param.name; });

enum class Target { EditRaw, ClipRaw, Capture };

struct FailureCase {
    const char* name;
    Target target;
    int writesBeforeFailure;
    int readsBeforeFailure;
    Step step;
};

class FailingFile : public ProcessingFixture, public testing::WithParamInterface<FailureCase> {
public:
    // Puts a failing stream in place of the target's stream.
    void Break(Target target, int writes, int reads) {
        // Takes the owning slot by reference, so the failing wrapper replaces the stream in place
        // and keeps the old stream inside it.
        std::unique_ptr<Stream>& slot = target == Target::EditRaw   ? document.EditStream
                                        : target == Target::ClipRaw ? document.ClipStream
                                                                    : state.AudioStream;
        slot = std::make_unique<FailingStream>(std::move(slot), writes, reads);
    }
};

TEST_P(FailingFile, ThrowsAndLeavesTheDocumentAtItsLevel_TheRetrySucceeds) {
    const FailureCase& c = GetParam();
    Open(CaptureBlocks(20));
    // Before the break there is a 3-Block clipboard and a level 1 from FadeIn, which the failed
    // step must leave as they are.
    Run({Op::Copy, 2, 4});
    Run({Op::FadeIn, 3, 6});
    Break(c.target, c.writesBeforeFailure, c.readsBeforeFailure);
    // Saved to check that a failed step other than Copy leaves the clipboard size unchanged.
    const std::uint32_t clipBlocks = document.ClipBlocks;

    EXPECT_THROW(RunOnDocument(c.step), FileError);
    // The reference did not run the step: the document is still the one
    // before it, with the selection the step was given.
    EXPECT_TRUE(MatchesReference());
    // TopLevel is still 1: the failed step leaves no level behind, not even one that Redo could
    // reach.
    EXPECT_EQ(document.Segments.TopLevel, 1);
    const bool copies = c.step.op == Op::Copy;
    EXPECT_EQ(document.ClipBlocks, copies ? 0u : clipBlocks)
        << "a failed copy leaves an empty clipboard, never a half-new one";
    // After a failed copy the document's clipboard is empty. Clearing the reference's clipboard
    // too keeps the later Paste comparison on equal terms.
    if (copies)
        reference->ClearClipboard();

    // The retry runs after the stream has had its one failure, so the step must now succeed and
    // leave the plain edit's document.
    Run(c.step);
    EXPECT_TRUE(MatchesReference()) << "after the retry";
    // Pasting at 1 reads the retried clipboard back into the document, which checks its contents
    // and not just its size.
    if (c.step.op == Op::Copy)
        Run({Op::Paste, 1});
    EXPECT_TRUE(MatchesReference()) << "after pasting the retried copy";
}

// The counts choose which call fails, and INT_MAX leaves that direction alone. Capture cases fail
// a read of source Blocks; edit and clipboard cases fail a write, or a read of the clipboard
// during Paste.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailingFile,
    testing::Values(
        // The effect writes its five Blocks in one run: that write fails.
        FailureCase{"EffectWhenEditRawFills", Target::EditRaw, 0, INT_MAX, {Op::FadeOut, 5, 9}},
        FailureCase{"PasteWhenEditRawFills", Target::EditRaw, 1, INT_MAX, {Op::Paste, 10}},
        FailureCase{
            "SilenceWhenEditRawFills", Target::EditRaw, 0, INT_MAX, {Op::Silence, 10, 0, 3}},
        FailureCase{"CopyWhenClipboardFills", Target::ClipRaw, 1, INT_MAX, {Op::Copy, 10, 15}},
        FailureCase{"PasteWhenClipboardReadFails", Target::ClipRaw, INT_MAX, 1, {Op::Paste, 10}},
        FailureCase{
            "EffectWhenCaptureReadFails", Target::Capture, INT_MAX, 3, {Op::Amplify, 5, 12, 300}},
        FailureCase{"CopyWhenCaptureReadFails", Target::Capture, INT_MAX, 1, {Op::Copy, 10, 15}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Counts what goes through the three files of the document.
class CountedFiles : public ProcessingFixture {
public:
    // Wraps the capture, edit and clipboard streams in counting wrappers in place and keeps their
    // shared counts. Call it after Open, since Open replaces AudioStream with a new FileStream.
    void CountFiles() {
        for (std::unique_ptr<Stream>* slot :
             {&state.AudioStream, &document.EditStream, &document.ClipStream}) {
            auto counting = std::make_unique<CountingStream>(std::move(*slot));
            counts.push_back(counting->counts());
            *slot = std::move(counting);
        }
    }

    // Every wrapped stream must show no read, write or seek since CountFiles ran.
    void ExpectNoFileTouched() {
        for (const auto& c : counts) {
            EXPECT_EQ(c->reads, 0);
            EXPECT_EQ(c->writes, 0);
            EXPECT_EQ(c->seeks, 0);
        }
    }

    std::vector<std::shared_ptr<const StreamCounts>> counts;
};

// Copy 1..3 and paste at 10 give six message runs, three each, before counting starts. After that
// the levels are 0, 1 (paste) and 2 (delete). Four Undo steps reach level 0, two of them doing
// nothing. Three Redo steps return to 2, one doing nothing. The last Delete of 1..30 clamps to the
// 22 Blocks left.
TEST_F(CountedFiles, DeleteUndoAndRedo_ReadAndWriteNothing) {
    Open(CaptureBlocks(30));
    Run({Op::Copy, 1, 3});
    Run({Op::Paste, 10});
    CountFiles();
    for (const Step& step :
         {Step{Op::Delete, 5, 15}, Step{Op::Undo}, Step{Op::Undo}, Step{Op::Undo}, Step{Op::Undo},
          Step{Op::Redo}, Step{Op::Redo}, Step{Op::Redo}, Step{Op::Delete, 1, 30}}) {
        Run(step);
        // Checked after every step, so any step that reports progress fails at once.
        EXPECT_EQ(messageRuns, 2 * 3) << "only the copy and the paste let messages run";
    }
    ExpectNoFileTouched();
    EXPECT_TRUE(MatchesReference());
}

struct RefusedCase {
    const char* name;
    Step step;
};

// A level of 100 segments, the last one 10 Blocks long: splitting that one
// needs more rows than a level holds.
class FullTable : public CountedFiles, public testing::WithParamInterface<RefusedCase> {};

TEST_P(FullTable, EditNeedingMoreThanHundredRows_IsRefusedBeforeAnyFileIsTouched) {
    // With MaxSegments of 100, as the class comment has it, the rows cover 99 one-Block pieces
    // plus a last piece of 10, which makes 109 and matches the capture. SegCount marks the level
    // full.
    Open(CaptureBlocks(109));
    Level& level = document.Segments.Segments[0];
    for (std::uint32_t row = 1; row < MaxSegments; ++row)
        level.Rows[row] = Segment{row, 1, row, true};
    level.Rows[MaxSegments] = Segment{MaxSegments, 10, MaxSegments, true};
    level.SegCount = MaxSegments;
    // Copies first, so a refused Paste has Blocks to insert, and ClipBlocks of 3 afterwards shows
    // the clipboard was kept.
    Run({Op::Copy, 1, 3});
    ASSERT_TRUE(MatchesReference());
    const std::size_t peakEntries = document.EditPeakTables.size();
    // 7..8 is selected before counting starts. Paste and Silence keep this selection, while
    // RunOnDocument overwrites it for the other steps.
    Select(7, 8);
    CountFiles();

    // The inner try checks the message and then rethrows, so EXPECT_THROW still sees the
    // EditRefused.
    EXPECT_THROW(
        {
            try {
                RunOnDocument(GetParam().step);
            } catch (const EditRefused& refused) {
                EXPECT_THAT(refused.what(), testing::HasSubstr("more than 100 pieces"));
                throw;
            }
        },
        EditRefused);
    // No file touched, the same number of peak entries and TopLevel 0 show the edit is refused
    // before anything changes.
    ExpectNoFileTouched();
    EXPECT_EQ(document.EditPeakTables.size(), peakEntries);
    EXPECT_EQ(document.ClipBlocks, 3u);
    EXPECT_EQ(document.Segments.TopLevel, 0);
    EXPECT_TRUE(MatchesReference());
}

// Each step falls inside the last row, Blocks 100..109, so splitting that row needs more rows than
// the full level holds.
INSTANTIATE_TEST_SUITE_P(Cases, FullTable,
                         testing::Values(RefusedCase{"Delete", {Op::Delete, 102, 104}},
                                         RefusedCase{"Paste", {Op::Paste, 105}},
                                         RefusedCase{"Silence", {Op::Silence, 105, 0, 2}},
                                         RefusedCase{"FadeIn", {Op::FadeIn, 102, 104}},
                                         RefusedCase{"Normalize", {Op::Normalize, 101, 108}}),
                         [](const testing::TestParamInfo<RefusedCase>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace tovrik
