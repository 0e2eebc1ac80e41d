// Compares pictures drawn at a device pixel ratio with their 100 % drawings.
#include "tests/support/ScaledPixels.h"

#include <QColor>
#include <QtGlobal>

namespace tovrik {

namespace {

struct Block {
    // A half-open rectangle: a block from 2 to 3 covers one device pixel.
    int left, top, right, bottom; // device pixels, right and bottom excluded
};

Block BlockOf(int x, int y, qreal ratio) {
    // Rounding both edges makes neighbouring blocks meet with no gap or overlap. At ratio 1.5,
    // pixel 0 covers 0 up to 2 (qRound(1.5) is 2) and pixel 1 covers 2 up to 3, so blocks are
    // alternately two and one device pixels wide.
    return {qRound(x * ratio), qRound(y * ratio), qRound((x + 1) * ratio), qRound((y + 1) * ratio)};
}

} // namespace

std::string BlockMismatch(const QImage& logical, const QImage& scaled, const QRect& area) {
    const qreal ratio = scaled.devicePixelRatio();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb expected = logical.pixel(x, y);
            const Block block = BlockOf(x, y, ratio);
            for (int dy = block.top; dy < block.bottom; ++dy) {
                for (int dx = block.left; dx < block.right; ++dx) {
                    const QRgb actual = scaled.pixel(dx, dy);
                    // Only red, green and blue are compared, so a difference in alpha alone
                    // passes.
                    if (qRed(actual) != qRed(expected) || qGreen(actual) != qGreen(expected) ||
                        qBlue(actual) != qBlue(expected)) {
                        // The scan stops at the first mismatch, searching rows from the top. An
                        // empty area returns the empty string.
                        return "logical (" + std::to_string(x) + ", " + std::to_string(y) +
                               ") is " + QColor(expected).name().toStdString() + ", device (" +
                               std::to_string(dx) + ", " + std::to_string(dy) + ") is " +
                               QColor(actual).name().toStdString();
                    }
                }
            }
        }
    }
    return {};
}

bool HasDetailFinerThanLogicalPixels(const QImage& scaled, const QRect& area) {
    const qreal ratio = scaled.devicePixelRatio();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const Block block = BlockOf(x, y, ratio);
            // Each block is compared with its own top-left pixel.
            const QRgb first = scaled.pixel(block.left, block.top);
            for (int dy = block.top; dy < block.bottom; ++dy) {
                for (int dx = block.left; dx < block.right; ++dx) {
                    // Here the whole QRgb, alpha included, must match.
                    if (scaled.pixel(dx, dy) != first) {
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

} // namespace tovrik
