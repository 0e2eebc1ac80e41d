// Resizing the windows' pictures: what a new size keeps of the old picture.
#include "recorder/core/Painting.h"

#include <gtest/gtest.h>

namespace tovrik {
namespace {

// One resize. old says whether the caller allows the old picture to be kept.
struct ResizeCase {
    const char* name;
    int width, height;
    qreal ratio;
    OldPicture old;
    // When true, the corner pixel must stay red; when false, it must be the blue background.
    bool keepsOldPixel; // the old picture's corner pixel, else the background
};

TEST(ResizePicture, NewSizeOrRatio_FillsTheBackgroundAndKeepsTheOldPictureOnlyAtTheSameRatio) {
    const ResizeCase cases[] = {
        {"WiderKept", 30, 10, 1.0, OldPicture::Keep, true},
        {"WiderDropped", 30, 10, 1.0, OldPicture::Drop, false},
        {"NewRatioKept", 20, 10, 2.0, OldPicture::Keep, false},
        {"NegativeWidth", -4, 10, 1.0, OldPicture::Keep, false},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A 20 by 10 picture at ratio 1, filled red so kept pixels stand apart from the blue
        // background.
        QImage picture = ScaledPicture(20, 10, 1.0);
        picture.fill(Qt::red);

        ResizePicture(picture, c.width, c.height, c.ratio, Qt::blue, c.old);

        // A width of -4 leaves a null picture, and the other checks are skipped.
        if (c.width <= 0) {
            EXPECT_TRUE(picture.isNull()) << "a picture of no width";
            continue;
        }
        EXPECT_EQ(LogicalSize(picture), QSize(c.width, c.height));
        EXPECT_EQ(picture.devicePixelRatio(), c.ratio);
        // Only WiderKept keeps red. NewRatioKept asks to keep but changes the ratio, so it gets
        // blue.
        EXPECT_EQ(picture.pixelColor(0, 0), c.keepsOldPixel ? QColor(Qt::red) : QColor(Qt::blue));
        // The last column lies past the old 20 pixels or in a fresh picture, so it is background.
        EXPECT_EQ(picture.pixelColor(picture.width() - 1, 0), QColor(Qt::blue))
            << "the new part is the background";
    }
}

TEST(ResizePicture, SameSizeAndRatio_LeavesThePictureAlone) {
    QImage picture = ScaledPicture(20, 10, 1.5);
    picture.fill(Qt::red);
    // cacheKey changes when the image is altered or detached, so an equal key afterwards shows it
    // was left alone.
    const qint64 before = picture.cacheKey();

    // The last argument is left out, so the default choice for the old picture applies.
    ResizePicture(picture, 20, 10, 1.5, Qt::blue);

    EXPECT_EQ(picture.cacheKey(), before);
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::red));
}

} // namespace
} // namespace tovrik
