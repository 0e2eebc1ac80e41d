// The place and size of a control or drawn element, in the coordinates of
// its window. Used by the recorder's and the editor's layouts.
#pragma once

namespace tovrik {

struct Place {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
    bool operator==(const Place&) const = default;
};

} // namespace tovrik
