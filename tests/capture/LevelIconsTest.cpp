// Tests of the level icons shown while the recorder window is minimised.

#include "recorder/capture/LevelIcons.h"
#include "tests/support/ScaledPixels.h"

#include <gtest/gtest.h>

namespace tovrik {
namespace {

// Expected colour of the top-left pixel of every level icon from 0 to 16; the program's own icon
// must differ from each of them.
const QColor SkyBlue{135, 206, 235};

// Pixels of the picture in a signal colour: green, yellow or red.
int LitPixels(const QImage& image) {
    // The three colour tests exclude one another, since green needs red below 100 while yellow and
    // red need it at 200 or more, so each pixel adds at most one.
    int lit = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const bool green = c.green() >= 150 && c.red() < 100 && c.blue() < 100;
            const bool yellow = c.red() >= 200 && c.green() >= 200 && c.blue() < 100;
            const bool red = c.red() >= 200 && c.green() < 100 && c.blue() < 100;
            lit += (green || yellow || red) ? 1 : 0;
        }
    }
    return lit;
}

// Index 0 must light nothing, and each index from 1 to 16 must light strictly more signal-coloured
// pixels than the one before it.
TEST(LevelIcons, LevelStepsLightMoreOfTheColumnWithEveryIndex) {
    EXPECT_EQ(LitPixels(LevelIconImage(0)), 0);
    int previous = 0;
    for (int index = 1; index <= 16; ++index) {
        const int lit = LitPixels(LevelIconImage(index));
        EXPECT_GT(lit, previous) << "icon " << index;
        previous = lit;
    }
}

// Uses the same red thresholds as LitPixels, so a step counted as red there is red here too.
TEST(LevelIcons, TopStepIsRedAndLowStepsAreNot) {
    const auto hasRed = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() >= 200 && c.green() < 100 && c.blue() < 100) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(hasRed(LevelIconImage(16)));
    EXPECT_FALSE(hasRed(LevelIconImage(8)));
}

// Seventeen level icons (0 to 16) plus the program's icon at the back make the 18.
TEST(LevelIcons, AllEighteenExistAndTheLastIsTheProgramsIcon) {
    const std::vector<QIcon> icons = MakeLevelIcons();
    ASSERT_EQ(icons.size(), 18u);
    for (const QIcon& icon : icons) {
        EXPECT_FALSE(icon.isNull());
    }
    // The program's icon as rendered for the desktop, at every size.
    for (const int size : {16, 32, 48, 256})
        EXPECT_EQ(icons.back().pixmap(size, size).size(), QSize(size, size)) << size;
    // Both sides are converted to ARGB32 so that equality compares pixels in one format.
    const QImage application = LevelIconImage(ApplicationIconIndex);
    EXPECT_EQ(application,
              QImage(":/icons/tovrik-recorder-32.png").convertToFormat(QImage::Format_ARGB32));
    // A sky-blue corner on every level icon and inequality with the program's picture show that
    // the level icons are not the application icon.
    for (int index = 0; index <= 16; ++index) {
        const QImage level = LevelIconImage(index);
        EXPECT_EQ(level.pixelColor(0, 0), SkyBlue) << index;
        EXPECT_NE(level, application) << index;
    }
}

// Index 0, 7 and 16 cover an empty, a middle and a full column; at ratio 2.0 a 32×32 icon must
// become 64×64 device pixels.
TEST(LevelIcons, AtTwiceThePixelRatioEachIconHasFourTimesThePixelsInTheSamePlaces) {
    for (const int index : {0, 7, 16}) {
        const QImage plain = LevelIconImage(index);
        const QImage scaled = LevelIconImage(index, 2.0);
        EXPECT_EQ(scaled.size(), QSize(64, 64)) << index;
        EXPECT_EQ(scaled.devicePixelRatio(), 2.0) << index;
        EXPECT_EQ(BlockMismatch(plain, scaled, plain.rect()), "") << index;
    }
    // The window's icons offer the sharp picture to a scaled screen.
    const std::vector<QIcon> icons = MakeLevelIcons(2.0);
    // Asking for 32×32 logical pixels at ratio 2.0 must return the 64×64 picture made for that
    // ratio, not an upscaled 32×32 one.
    const QPixmap sharp = icons[7].pixmap(QSize(32, 32), 2.0);
    EXPECT_EQ(sharp.size(), QSize(64, 64));
    EXPECT_EQ(sharp.toImage().convertToFormat(QImage::Format_ARGB32),
              LevelIconImage(7, 2.0).convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(LevelIconImage(ApplicationIconIndex, 2.0).size(), QSize(64, 64));
}

} // namespace
} // namespace tovrik
