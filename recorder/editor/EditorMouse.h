// Mouse selection on the waveform, worked out without a window. Used by
// TFormEdit.
#pragma once

#include "recorder/core/global.h"
#include "recorder/editor/EditorView.h"

#include <array>
#include <cstdint>
#include <string>

namespace tovrik {

enum class PointerShape { Unchanged, Arrow, SizeHorizontal };
enum class WaveRedraw { None, Full, SelectionChange };

// What a mouse event asks of the editor window.
struct MouseOutcome {
    PointerShape Pointer = PointerShape::Unchanged;
    WaveRedraw Redraw = WaveRedraw::None;
    bool ClearColumnSelected = false; // a plain click forgets the drag's columns
    bool ShowStatus = false;
    bool operator==(const MouseOutcome&) const = default;
};

// Selection with the left mouse button on the waveform: a click places the
// insertion point, a drag from a point selects, a drag that starts on an edge
// of the selection moves that edge. Works on SelStart, SelEnd and
// CursorBlock of the shared state, in whole Blocks of the view.
class SelectionMouse {
public:
    SelectionMouse(SharedState& state, const EditorView& view);

    MouseOutcome FormMouseDown(bool leftButton, int x, int y);
    // onlyLeftButton: the left button is held and no other button or
    // Shift, Ctrl or Alt key.
    MouseOutcome FormMouseMove(bool onlyLeftButton, int x, int y);
    MouseOutcome FormMouseUp(int x);

    bool Dragging() const { return dragging_; }

private:
    SharedState& state_;
    const EditorView& view_;
    int dragStartX_ = 0;
    bool dragging_ = false;
    // A press was accepted and its release has not come yet.
    bool pressAccepted_ = false;
};

// "hh:mm:ss.t" for a count of Blocks.
std::string FormatBlockTime(std::uint32_t blocks);
// The Start, End and Length panels for the current selection.
std::array<std::string, 3> SelectionStatusTexts(const SharedState& state);

// The waveform as a screen reader reads it: the document's length, where
// the insertion point stands and what is selected, as times.
std::string WaveformDescription(const SharedState& state);

} // namespace tovrik
