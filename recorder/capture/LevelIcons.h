// The level icons the recorder shows as its window icon while minimised. Used by
// TFormMain.
#pragma once

#include <QIcon>
#include <QImage>

#include <vector>

namespace tovrik {

inline constexpr int LevelIconCount = 18;
// Icons 0..16 are level steps; icon 17 is the normal application icon.
inline constexpr int ApplicationIconIndex = 17;
inline constexpr int LevelIconSize = 32;

// The program's icon at every size it was rendered in (the one the desktop
// shows in its menu).
QIcon ApplicationIcon();

// The picture of level icon index: a level column on sky blue that rises with
// the index (0 shows none lit, 16 the full column), or, for the last index,
// the program's icon; drawn at the device pixel ratio given.
QImage LevelIconImage(int index, qreal pixelRatio = 1.0);

// The 18 level icons the window shows while minimised, each at 100 % and at
// the window's pixel ratio; the last is the program's icon with all its sizes.
std::vector<QIcon> MakeLevelIcons(qreal pixelRatio = 1.0);

} // namespace tovrik
