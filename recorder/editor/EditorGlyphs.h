// The pictures of the editor's tool buttons, markers and slider, and of the
// recorder's mixer button, drawn in code. Used by TFormEdit and TFormMain.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tovrik {

// The pictures of the editor's tool buttons, markers and volume slider,
// drawn here so that they look the same on every desktop theme.
enum class ToolGlyph {
    SaveAll,
    SaveSelection,
    Settings,
    Explorer,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    Delete,
    FadeIn,
    FadeOut,
    Amplify,
    Normalize,
    Silence,
    PlayAll,
    PlaySelection,
    Stop,
    // The recorder window's button that starts the recording mixer.
    Mixer,
};

QIcon MakeToolGlyph(ToolGlyph glyph);
// 16 x 16 markers: the insertion point above the scroll bar (pointing down)
// and the play position below it (pointing up).
QPixmap MakePointMarker();
QPixmap MakePlayMarker();
QPixmap MakeVolumeTrack(int width, int height);
QPixmap MakeVolumeHandle(int width, int height);

} // namespace tovrik
