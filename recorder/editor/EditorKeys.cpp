/*
 * Works out where a navigation key leaves the insertion point and the selection in the shared
 * state, then scrolls the view to the point. PointAfter gives the new point in Blocks, moving by
 * the view's Z for column keys. FixedEnd picks the end that stays put when Shift extends the
 * selection. MoveInsertionPoint writes CursorBlock, SelStart and SelEnd together and then calls
 * ShowBlock.
 */
#include "recorder/editor/EditorKeys.h"

#include <algorithm>

namespace tovrik {

namespace {

// ColumnLeft stops at Block 1: point 3 with z 4 gives 1. ColumnRight adds in 64 bits and caps at
// lengthBlocks, so the sum cannot wrap.
std::uint32_t PointAfter(PointKey key, std::uint32_t point, std::uint32_t z,
                         std::uint32_t lengthBlocks) {
    switch (key) {
    case PointKey::ColumnLeft:
        return point > z ? point - z : 1;
    case PointKey::ColumnRight:
        return static_cast<std::uint32_t>(
            std::min<std::uint64_t>(std::uint64_t{point} + z, lengthBlocks));
    case PointKey::Start:
        return 1;
    case PointKey::End:
        return lengthBlocks;
    }
    return point;
}

// The end of the selection that stays put while the point moves: the one the
// point is not on, or the point itself when nothing is selected.
std::uint32_t FixedEnd(const SharedState& state) {
    if (state.SelStart == state.SelEnd)
        return state.CursorBlock;
    return state.CursorBlock == state.SelStart ? state.SelEnd : state.SelStart;
}

} // namespace

bool MoveInsertionPoint(SharedState& state, EditorView& view, PointKey key, bool extend) {
    if (state.Editor.EditorBusy() || state.LengthBlocks == 0)
        return false;
    // LengthBlocks is nonzero here, so the bounds are valid. A point left past a shortened
    // document's end steps from the last Block.
    const std::uint32_t from = std::clamp<std::uint32_t>(state.CursorBlock, 1, state.LengthBlocks);
    const std::uint32_t point = PointAfter(key, from, view.Z(), state.LengthBlocks);
    // Without extend, both ends collapse onto the new point.
    const std::uint32_t fixed = extend ? FixedEnd(state) : point;
    const std::uint32_t selStart = std::min(fixed, point);
    const std::uint32_t selEnd = std::max(fixed, point);
    // The comparison is against the unclamped CursorBlock, so a point that was only pulled back
    // into range still counts as a change.
    if (point == state.CursorBlock && selStart == state.SelStart && selEnd == state.SelEnd)
        return false;
    state.CursorBlock = point;
    state.SelStart = selStart;
    state.SelEnd = selEnd;
    view.ShowBlock(point);
    return true;
}

} // namespace tovrik
