// The insertion point and the selection moved from the keyboard, worked out
// without a window. Used by TFormEdit.
#pragma once

#include "recorder/core/global.h"
#include "recorder/editor/EditorView.h"

namespace tovrik {

enum class PointKey { ColumnLeft, ColumnRight, Start, End };

// Moves the insertion point (CursorBlock) one column of the view to the left
// or right, or to the document's first or last Block. Alone, the key leaves
// no selection (SelStart = SelEnd = the point); with `extend` (Shift), the
// selection reaches from its fixed end to the point. The view then shows the
// point. False when nothing changed: busy, an empty document, or the point
// already there.
bool MoveInsertionPoint(SharedState& state, EditorView& view, PointKey key, bool extend);

} // namespace tovrik
