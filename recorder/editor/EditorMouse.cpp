#include "recorder/editor/EditorMouse.h"

#include <algorithm>

namespace tovrik {

namespace {

bool InWaveform(const EditorGeometry& g, int x, int y) {
    return g.WaveLeft < x && x < g.WaveRight && g.WaveTop <= y && y <= g.WaveBottom;
}

// Key Block of the column under x. Signed, so that a release left of the
// waveform gives a Block before the view instead of wrapping around.
std::int64_t BlockUnder(const EditorView& view, int x) {
    return static_cast<std::int64_t>(view.ViewStart) +
           static_cast<std::int64_t>(view.Z()) * (x - view.Geometry.WaveLeft);
}

std::uint32_t ClampToDocument(std::int64_t block, std::uint32_t lengthBlocks) {
    const std::int64_t last = std::max<std::int64_t>(lengthBlocks, 1);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(block, 1, last));
}

bool HasSelection(const SharedState& state) {
    return state.SelStart != state.SelEnd;
}

// Window x of the selection's edges and the 4-pixel zones that grab them:
// each reaches 2 pixels outwards and 1 pixel into the selection.
struct SelectionEdges {
    int StartX = 0;
    int EndX = 0;

    bool InStartZone(int x) const { return StartX - 3 < x && x <= StartX + 1; }
    bool InEndZone(int x) const { return EndX - 1 <= x && x < EndX + 3; }
    bool InZone(int x) const { return InStartZone(x) || InEndZone(x); }
};

SelectionEdges EdgesOf(const SharedState& state, const EditorView& view) {
    return {view.XOfBlock(state.SelStart), view.XOfBlock(state.SelEnd)};
}

std::string TwoDigits(std::uint32_t value) {
    std::string text = std::to_string(value);
    if (value < 10)
        text.insert(0, "0");
    return text.substr(0, 2);
}

} // namespace

SelectionMouse::SelectionMouse(SharedState& state, const EditorView& view)
    : state_(state), view_(view) {}

MouseOutcome SelectionMouse::FormMouseDown(bool leftButton, int x, int y) {
    if (state_.Editor.EditorBusy() || !leftButton || !InWaveform(view_.Geometry, x, y))
        return {};
    const std::int64_t block = BlockUnder(view_, x);
    if (block > state_.LengthBlocks)
        return {};

    pressAccepted_ = true;
    dragStartX_ = x;
    dragging_ = false;

    if (HasSelection(state_)) {
        // Away from the edges the release decides what happens.
        if (!EdgesOf(state_, view_).InZone(x))
            return {};
    } else {
        state_.SelStart = state_.SelEnd = static_cast<std::uint32_t>(block);
    }
    dragging_ = true;
    state_.CursorBlock = static_cast<std::uint32_t>(block);
    return {PointerShape::SizeHorizontal, WaveRedraw::Full, false, true};
}

MouseOutcome SelectionMouse::FormMouseMove(bool onlyLeftButton, int x, int y) {
    if (state_.Editor.EditorBusy() || !InWaveform(view_.Geometry, x, y))
        return {};
    const SelectionEdges edges = EdgesOf(state_, view_);
    MouseOutcome outcome;
    if (HasSelection(state_) && !onlyLeftButton)
        outcome.Pointer = edges.InZone(x) ? PointerShape::SizeHorizontal : PointerShape::Arrow;
    if (!dragging_ || !onlyLeftButton)
        return outcome;

    // The edge nearest to the pointer follows it: outside the selection it
    // grows on that side, inside it shrinks on the nearer side.
    const std::int64_t length = state_.LengthBlocks;
    const std::int64_t block = BlockUnder(view_, x);
    std::int64_t selStart = state_.SelStart;
    std::int64_t selEnd = state_.SelEnd;
    if (x > edges.EndX && selEnd <= length)
        selEnd = block;
    selEnd = std::min(selEnd, length);
    if (x < edges.StartX) {
        selStart = block;
        // The first column's key Block is Z; this reaches Blocks 1 to Z - 1.
        if (x == view_.Geometry.WaveLeft + 1 && view_.Z() >= 2 && view_.ViewStart == 0)
            selStart = 1;
    }
    const int edgeSum = edges.StartX + edges.EndX;
    if (x > edges.StartX && 2 * x < edgeSum)
        selStart = block;
    if (x < edges.EndX && 2 * x > edgeSum)
        selEnd = block;
    state_.SelStart = static_cast<std::uint32_t>(selStart);
    state_.SelEnd = static_cast<std::uint32_t>(selEnd);
    state_.CursorBlock = static_cast<std::uint32_t>(std::min(block, length));
    outcome.Redraw = WaveRedraw::SelectionChange;
    return outcome;
}

MouseOutcome SelectionMouse::FormMouseUp(int x) {
    if (state_.Editor.EditorBusy())
        return {};
    MouseOutcome outcome{PointerShape::Arrow, WaveRedraw::Full, false, true};
    // Only the release of an accepted press acts: a refused press (another
    // button, outside the waveform) must not turn its release into a click.
    const bool afterAcceptedPress = pressAccepted_;
    pressAccepted_ = false;
    const bool edgeReleasedInPlace = x == dragStartX_ && HasSelection(state_) && dragging_;
    if (afterAcceptedPress && !edgeReleasedInPlace) {
        const std::uint32_t block = ClampToDocument(BlockUnder(view_, x), state_.LengthBlocks);
        if (x == dragStartX_) {
            state_.SelStart = state_.SelEnd = block;
            state_.CursorBlock = block;
            outcome.ClearColumnSelected = true;
        } else if (dragging_) {
            state_.CursorBlock = block;
        }
    }
    dragging_ = false;
    return outcome;
}

std::string FormatBlockTime(std::uint32_t blocks) {
    const std::uint32_t hours = blocks / 36000;
    const std::uint32_t minutes = (blocks - 36000 * hours) / 600;
    const std::uint32_t seconds = (blocks - 36000 * hours - 600 * minutes) / 10;
    const std::uint32_t tenths = blocks - 36000 * hours - 600 * minutes - 10 * seconds;
    return TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds) + "." +
           std::to_string(tenths);
}

std::array<std::string, 3> SelectionStatusTexts(const SharedState& state) {
    // Without a selection the End and Length panels keep only their labels.
    std::array<std::string, 3> texts{"Start - " + FormatBlockTime(state.SelStart - 1), "End - ",
                                     "Length - "};
    if (HasSelection(state)) {
        texts[1] += FormatBlockTime(state.SelEnd);
        texts[2] += FormatBlockTime(state.SelEnd - state.SelStart + 1);
    }
    return texts;
}

std::string WaveformDescription(const SharedState& state) {
    const std::uint32_t point = state.CursorBlock > 0 ? state.CursorBlock - 1 : 0;
    std::string text =
        "长度 " + FormatBlockTime(state.LengthBlocks) + "，插入点 " + FormatBlockTime(point) + "，";
    if (!HasSelection(state))
        return text + "无选区";
    return text + "选区 " + FormatBlockTime(state.SelStart - 1) + " - " +
           FormatBlockTime(state.SelEnd);
}

} // namespace tovrik
