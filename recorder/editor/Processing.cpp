/*
 * Turns the shared selection and cursor into new segment-table levels, appending any new audio to
 * Edit.raw rather than rewriting old audio. Each edit reads SelStart, SelEnd and CursorBlock from
 * state_, asks SegmentTable for a candidate level, and refuses it through AcceptedLevel before any
 * file is written. It then writes the audio through document_, stores the old selection in the
 * current level and pushes the new one. Last, it copies the new length and selection back to
 * state_. Block loops report ProgressPercent and call letMessagesRun_ after each Block.
 */
#include "recorder/editor/Processing.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace tovrik {
namespace {

// Blocks of an effect written to Edit.raw at once: 1.1 MB, a write call
// per run instead of per Block.
constexpr std::uint32_t EffectRunBlocks = 64;

constexpr const char* TooManyPieces =
    "This edit would split the recording into more than 100 pieces. Undo a step or save the "
    "recording first.";

// SegmentTable returns an empty level when it would need more than MaxSegments rows; that case
// becomes EditRefused carrying the text above.
Level AcceptedLevel(std::optional<Level> level) {
    if (!level)
        throw EditRefused(TooManyPieces);
    return *std::move(level);
}

// Share of a Block loop done after step `done` of `steps`, in percent.
float PercentDone(std::uint32_t done, std::uint32_t steps) {
    // Callers only pass steps > 0 (a selection with first < last, or a count of at least 1), so
    // this never divides by zero. Example: done 3 of 12 gives 25.
    return static_cast<float>(static_cast<double>(done) * 100.0 / static_cast<double>(steps));
}

// Hands out the open stream, or throws FileError naming the file when the pointer is null.
Stream& OpenStream(const std::unique_ptr<Stream>& stream, const std::string& fileName) {
    if (!stream)
        throw FileError("Cannot use \"" + fileName + "\": the file is not open");
    return *stream;
}

} // namespace

Effect Effect::FadeIn(std::uint32_t selStart, std::uint32_t selEnd) {
    Effect effect;
    effect.Kind = EffectKind::FadeIn;
    // 64-bit product, so a long selection times FramesPerBlock cannot wrap; Blocks 10..19 give 10
    // * FramesPerBlock frames.
    const std::uint64_t frames = (std::uint64_t{selEnd} - selStart + 1) * FramesPerBlock;
    // A per-frame step of 1/frames from a start gain of 0, so the gain reaches 1 at the
    // selection's last frame.
    effect.Ramp = FadeRamp{1.0 / static_cast<double>(frames), 0.0};
    return effect;
}

Effect Effect::FadeOut(std::uint32_t selStart, std::uint32_t selEnd) {
    // Same step as the fade in; only the start gain changes to 1.
    Effect effect = FadeIn(selStart, selEnd);
    effect.Kind = EffectKind::FadeOut;
    effect.Ramp.FadeGain = 1.0;
    return effect;
}

Effect Effect::Amplify(std::int32_t percent) {
    Effect effect;
    effect.Kind = EffectKind::Amplify;
    // Example: 150 percent gives a factor of 1.5.
    effect.AmpFactor = percent / 100.0;
    return effect;
}

Effect Effect::Normalize() {
    Effect effect;
    effect.Kind = EffectKind::Normalize;
    return effect;
}

// Buffers are sized once here; processedRun_ holds EffectRunBlocks Blocks and runExtremes_ their
// extremes.
Processing::Processing(SharedState& state, EditDocument& document,
                       std::function<void()> letMessagesRun)
    : state_(state), document_(document), letMessagesRun_(std::move(letMessagesRun)),
      sourceBlock_(BlockBytes), processedBlock_(BlockBytes),
      processedRun_(std::size_t{EffectRunBlocks} * BlockBytes), runExtremes_(EffectRunBlocks) {}

void Processing::CopySelection() {
    const std::uint32_t first = state_.SelStart;
    const std::uint32_t last = state_.SelEnd;
    if (first == last)
        return;
    Stream& clip = OpenStream(document_.ClipStream, state_.ClipFileName);
    // Until the copy has finished the clipboard is empty, so a copy that
    // fails half-way never leaves a mix of old and new Blocks behind.
    document_.ClipBlocks = 0;
    std::uint32_t written = 0;
    for (std::uint32_t block = first; block <= last; ++block) {
        // False when no segment holds the Block, so the Block is skipped and nothing is written
        // for it.
        if (!document_.ReadBlock(block, sourceBlock_.data()))
            continue;
        // The offset counts Blocks written, not document Blocks, so skipped Blocks leave no gaps
        // in Clp.raw.
        clip.seek(std::int64_t{written} * BlockBytes);
        clip.write(sourceBlock_.data(), BlockBytes);
        ++written;
        state_.ProgressPercent = PercentDone(block - first, last - first);
        letMessagesRun_();
    }
    document_.ClipBlocks = written;
}

void Processing::DeleteSelection() {
    const std::uint32_t first = state_.SelStart;
    const std::uint32_t last = state_.SelEnd;
    if (first == last)
        return;
    SegmentTable& table = document_.Segments;
    Level level = AcceptedLevel(table.Deleted(first, last));
    level.LevelSelStart = 1;
    level.LevelSelEnd = 1;
    // Must happen before Push, which makes the new level current; Undo back to this level then
    // restores the selection the user had.
    table.Current().LevelSelStart = first;
    table.Current().LevelSelEnd = last;
    table.Push(level);
    state_.LengthBlocks = level.LevelLength;
    state_.CursorBlock = first;
    state_.SelStart = 1;
    state_.SelEnd = 1;
}

void Processing::InsertBlocksAtCursor(InsertKind kind, std::uint32_t silenceBlocks) {
    const std::uint32_t selStartBefore = state_.SelStart;
    const std::uint32_t selEndBefore = state_.SelEnd;
    const std::uint32_t cursor = state_.CursorBlock;
    const std::uint32_t count = kind == InsertKind::Paste ? document_.ClipBlocks : silenceBlocks;
    const std::uint32_t editBlocksBefore = document_.EditBlocks();
    SegmentTable& table = document_.Segments;
    // New Blocks are appended after all existing Edit.raw Blocks, starting at editBlocksBefore +
    // 1.
    Level level = AcceptedLevel(table.Inserted(cursor, count, editBlocksBefore + 1));
    // Taken from the current level before Push; this is the cursor, or the level length when no
    // segment holds the cursor.
    const std::uint32_t after = table.InsertionPoint(cursor);
    Stream* clip = nullptr;
    // A paste with an empty clipboard writes nothing but still pushes a level.
    if (kind == InsertKind::Paste && count > 0)
        clip = &OpenStream(document_.ClipStream, state_.ClipFileName);

    document_.GrowEditPeakTables(count);
    if (kind == InsertKind::Silence) {
        SilenceBlock(processedBlock_.data());
        // One silent Block and its extremes serve every inserted Block.
        const BlockExtremes silent = ScanBlockExtremes(processedBlock_.data());
        for (std::uint32_t k = 1; k <= count; ++k) {
            document_.WriteEditBlock(editBlocksBefore + k, processedBlock_.data(), silent);
            state_.ProgressPercent = PercentDone(k, count);
            letMessagesRun_();
        }
    } else if (clip) {
        for (std::uint32_t k = 1; k <= count; ++k) {
            // Clipboard Block k lies at offset (k - 1) * BlockBytes, as CopySelection packed it.
            clip->seek(std::int64_t{k - 1} * BlockBytes);
            if (clip->read(sourceBlock_.data(), BlockBytes) != BlockBytes)
                throw FileError("Read error in \"" + state_.ClipFileName + "\": Block " +
                                std::to_string(k) + " lies past the end of the file");
            document_.WriteEditBlock(editBlocksBefore + k, sourceBlock_.data(),
                                     ScanBlockExtremes(sourceBlock_.data()));
            state_.ProgressPercent = PercentDone(k, count);
            letMessagesRun_();
        }
    }

    // The inserted Blocks and one Block more are selected.
    level.LevelSelStart = after + 1;
    // Example: after 40 with count 5 selects 41..46.
    level.LevelSelEnd = after + 1 + count;
    table.Current().LevelSelStart = selStartBefore;
    table.Current().LevelSelEnd = selEndBefore;
    table.Push(level);
    state_.LengthBlocks = level.LevelLength;
    state_.SelStart = level.LevelSelStart;
    state_.SelEnd = level.LevelSelEnd;
}

void Processing::UndoStep() {
    if (document_.Segments.Undo())
        TakeCurrentLevel();
}

void Processing::RedoStep() {
    if (document_.Segments.Redo())
        TakeCurrentLevel();
}

void Processing::TakeCurrentLevel() {
    const Level& level = document_.Segments.Current();
    state_.SelStart = level.LevelSelStart;
    state_.SelEnd = level.LevelSelEnd;
    state_.LengthBlocks = level.LevelLength;
}

void Processing::ApplyEffect(Effect effect) {
    const std::uint32_t first = state_.SelStart;
    const std::uint32_t last = state_.SelEnd;
    if (first == last)
        return;
    const std::uint32_t editBlocksBefore = document_.EditBlocks();
    SegmentTable& table = document_.Segments;
    Level level = AcceptedLevel(table.Processed(first, last, editBlocksBefore));

    // Grown by the full selection size, even for Blocks that are skipped below.
    document_.GrowEditPeakTables(last - first + 1);
    // Found from the current level's extremes before any Block is processed.
    const float normalizeFactor = effect.Kind == EffectKind::Normalize ? FindSelectionPeak() : 1.0f;
    // Processed Blocks go to Edit.raw in runs of consecutive Blocks, one
    // write each; a Block no segment holds ends a run.
    std::uint32_t runStart = 0;
    std::uint32_t inRun = 0;
    const auto writeRun = [&] {
        if (inRun > 0)
            document_.WriteEditBlocks(runStart, processedRun_.data(), inRun, runExtremes_.data());
        inRun = 0;
    };
    for (std::uint32_t block = first; block <= last; ++block) {
        if (!document_.ReadBlock(block, sourceBlock_.data())) {
            writeRun();
            continue;
        }
        if (inRun == 0)
            runStart = editBlocksBefore + (block - first) + 1;
        const std::uint8_t* in = sourceBlock_.data();
        std::uint8_t* out = processedRun_.data() + std::size_t{inRun} * BlockBytes;
        switch (effect.Kind) {
        case EffectKind::FadeIn:
            FadeInBlock(in, out, effect.Ramp);
            break;
        case EffectKind::FadeOut:
            FadeOutBlock(in, out, effect.Ramp);
            break;
        case EffectKind::Amplify:
            AmplifyBlock(in, out, effect.AmpFactor);
            break;
        case EffectKind::Normalize:
            NormalizeBlock(in, out, normalizeFactor);
            break;
        }
        runExtremes_[inRun] = ScanBlockExtremes(out);
        // A full buffer is flushed at once; the next Block starts a new run.
        if (++inRun == EffectRunBlocks)
            writeRun();
        state_.ProgressPercent = PercentDone(block - first, last - first);
        letMessagesRun_();
    }
    // Flushes the last partial run.
    writeRun();

    // The selection is the same before and after an effect, in both levels.
    level.LevelSelStart = first;
    level.LevelSelEnd = last;
    table.Current().LevelSelStart = first;
    table.Current().LevelSelEnd = last;
    table.Push(level);
    state_.LengthBlocks = level.LevelLength;
}

float Processing::FindSelectionPeak() const {
    // maxLeft starts one above the lowest sample. That cannot change the
    // result: a Block whose largest left sample is -32768 has a smallest one
    // of magnitude 32768.
    std::int32_t maxLeft = -32767;
    std::int32_t minLeft = 32767;
    std::int32_t maxRight = -32768;
    std::int32_t minRight = 32767;
    for (std::uint32_t block = state_.SelStart; block <= state_.SelEnd; ++block) {
        const std::optional<BlockExtremes> extremes = document_.Extremes(block);
        if (!extremes)
            continue;
        maxLeft = std::max<std::int32_t>(maxLeft, extremes->MaxLeft);
        minLeft = std::min<std::int32_t>(minLeft, extremes->MinLeft);
        maxRight = std::max<std::int32_t>(maxRight, extremes->MaxRight);
        minRight = std::min<std::int32_t>(minRight, extremes->MinRight);
    }
    // The 0 makes an empty selection give 0. std::abs(-32768) fits in int32_t, giving 32768.
    const std::int32_t largest =
        std::max({0, maxLeft, maxRight, std::abs(minLeft), std::abs(minRight)});
    float peak = static_cast<float>(largest);
    // Caps the peak at 32767, so a full-scale selection gives a factor of 1.
    if (peak >= 32768.0f)
        peak = 32767.0f;
    // Avoids dividing by zero. A silent or empty selection gives a factor of 32767, while a peak
    // of 16384 gives about 2.0.
    if (peak == 0.0f)
        peak = 1.0f;
    return 32767.0f / peak;
}

} // namespace tovrik
