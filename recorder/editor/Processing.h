// Editing and effects on the segment table (unit Processing): copy, cut, paste,
// delete, silence, fades, amplify, normalise, undo and redo. Used by TFormEdit.
#pragma once

#include "recorder/core/global.h"
#include "recorder/editor/BlockEffects.h"
#include "recorder/editor/EditDocument.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace tovrik {

// An edit that the segment table cannot hold; nothing was changed. what() is
// the text shown to the user.
class EditRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class InsertKind { Paste, Silence };

enum class EffectKind { FadeIn, FadeOut, Amplify, Normalize };

// One effect run over the selection with its settings.
struct Effect {
    EffectKind Kind = EffectKind::Normalize;
    double AmpFactor = 1.0; // Amplify: percent / 100
    FadeRamp Ramp;          // FadeIn, FadeOut

    // The ramps run over the frames of Blocks selStart..selEnd: fade in from
    // gain 0 up to 1, fade out from 1 down to 0.
    static Effect FadeIn(std::uint32_t selStart, std::uint32_t selEnd);
    static Effect FadeOut(std::uint32_t selStart, std::uint32_t selEnd);
    static Effect Amplify(std::int32_t percent);
    static Effect Normalize();
};

// The editing operations on the document: the clipboard, deleting,
// inserting, undo and redo, and the effects. Audio is never rewritten: new
// audio is appended to Edit.raw and each edit builds a new undo level. The
// selection is SelStart..SelEnd and the insertion point CursorBlock of the
// shared state.
//
// The long operations (Copy, insertions, effects) work one Block at a time
// through one Block buffer; after each Block they set ProgressPercent and
// let pending window messages run. They throw FileError when a work file or
// the capture file fails, and EditRefused when the new level would need more
// than MaxSegments rows (checked before any file is touched). Either way the
// document stays at the level it had.
class Processing {
public:
    Processing(SharedState& state, EditDocument& document, std::function<void()> letMessagesRun);

    // Copies the selection's Blocks to the clipboard (Clp.raw); nothing
    // without a selection. Blocks no segment holds are skipped.
    void CopySelection();
    // A new level without the selection; the point moves to its start and
    // the selection is cleared. No file is read or written.
    void DeleteSelection();
    // Appends the clipboard's Blocks, or silenceBlocks Blocks of silence, to
    // Edit.raw and splices them in after CursorBlock (at the end when no
    // segment holds it). The selection then covers them and one Block more.
    void InsertBlocksAtCursor(InsertKind kind, std::uint32_t silenceBlocks = 0);
    // Move to the previous or next level and take its length and selection.
    // No file is read or written.
    void UndoStep();
    void RedoStep();
    // Processes the selection's Blocks into Edit.raw and serves the
    // selection from them in a new level; nothing without a selection. A
    // Normalize run finds its factor with FindSelectionPeak first.
    void ApplyEffect(Effect effect);
    // 32767 divided by the largest absolute sample of the selection, from the
    // stored per-Block extremes (no audio is read).
    float FindSelectionPeak() const;

private:
    // The length and selection of the level Undo or Redo arrived at.
    void TakeCurrentLevel();

    SharedState& state_;
    EditDocument& document_;
    std::function<void()> letMessagesRun_;
    std::vector<std::uint8_t> sourceBlock_;
    std::vector<std::uint8_t> processedBlock_;
    // An effect's processed Blocks gathered for one write, with their extremes.
    std::vector<std::uint8_t> processedRun_;
    std::vector<BlockExtremes> runExtremes_;
};

} // namespace tovrik
