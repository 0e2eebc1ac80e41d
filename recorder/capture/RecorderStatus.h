// The recorder window's read-outs (elapsed time, free space, level icon index,
// the meters' values) computed from the shared state. Used by TFormMain.
#pragma once

#include "recorder/core/global.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tovrik {

// Texts and numbers of the recorder window's read-outs, worked out from the
// shared state alone.

// The recorded time as "hh:mm:ss": the loop length once a loop recording has
// wrapped, else the captured Blocks.
std::string FormatElapsed(const SharedState& state);

// Whole seconds of recording that fit into the given free bytes.
std::int64_t ComputeSecondsLeft(std::int64_t freeBytes);

// "Free-977 MB" below a million KB, "Free-0.95 GB" from there on, with the
// given decimal separator (the system locale's) in place of the point.
std::string FormatFreeSpace(std::int64_t freeBytes, std::string_view decimalSeparator);

// The taskbar level icon 0..16 for the last Block's peaks.
int LevelIconIndex(std::int16_t peakLeft, std::int16_t peakRight);

// What the level and DC meters show of one channel, in percent of full
// scale, as screen readers read it: the level is the peak over the mean
// (0..100), the DC offset the mean itself (-100..100), the DC average when
// the reduction is on.
struct ChannelReading {
    double Level = 0;
    double DcOffset = 0;
    bool operator==(const ChannelReading&) const = default;
};
struct MeterReading {
    ChannelReading Left, Right;
    bool operator==(const MeterReading&) const = default;
};
MeterReading ReadMeters(const SharedState& state, bool dcReduceChecked);

// The seconds an "hh:mm:ss" read-out shows; 0 for another text.
int SecondsOfElapsedText(std::string_view text);

// The next length of the time bar in minutes: 3, 5, 10, 15, 20, 30, 60, 120,
// 240, 600. 600 and a value not in the list stay as they are.
std::int32_t NextTimeScale(std::int32_t minutes);

// A running continuous recording that fills 90 % of the time bar needs a
// longer one, if there is a longer one.
bool TimeScaleShouldGrow(const SharedState& state);

} // namespace tovrik
