/*
 * Turns the shared recorder state into the window's read-outs: the elapsed time from Block counts,
 * free space, a level icon index, meter percentages and the time bar's next scale. Every function
 * works only from its arguments and keeps no state of its own. SecondsOfElapsedText reads back the
 * "hh:mm:ss" form that FormatElapsed builds. TimeScaleShouldGrow asks NextTimeScale for the next
 * step, so a scale at the last step or off the list never reports growth.
 */
#include "recorder/capture/RecorderStatus.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tovrik {
namespace {

// Ten Blocks make a second, which gives 600 Blocks a minute and 36000 an hour.
constexpr std::int64_t BlocksPerMinute = 600;
constexpr std::int64_t BlocksPerHour = 36000;

// At most two digits, with a leading "0" below 10.
std::string TwoDigits(std::int64_t value) {
    // Hours of 100 or more keep only their first two digits: 123 gives "12".
    const std::string digits = std::to_string(value).substr(0, 2);
    return value < 10 ? "0" + digits : digits;
}

// Fixed notation with the given decimal separator and no digit grouping.
std::string Fixed(double value, int decimals, std::string_view decimalSeparator) {
    std::array<char, 64> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed, decimals);
    std::string fixed(text.data(), result.ptr);
    const std::size_t point = fixed.find('.');
    if (point != std::string::npos)
        fixed.replace(point, 1, decimalSeparator);
    return fixed;
}

constexpr std::array<std::int32_t, 10> TimeScaleSteps{3, 5, 10, 15, 20, 30, 60, 120, 240, 600};

} // namespace

std::string FormatElapsed(const SharedState& state) {
    // Example: n = 37234 gives 1 hour, leaving 1234, then 2 minutes, then (1234 - 1200) / 10 = 3
    // seconds, so "01:02:03".
    std::int64_t n = state.LoopWrapped ? std::int64_t{state.LoopHalves} * BlocksPerHalf
                                       : std::int64_t{state.CapturedBlocks};
    const std::int64_t hours = n / BlocksPerHour;
    n -= hours * BlocksPerHour;
    const std::int64_t minutes = n / BlocksPerMinute;
    const std::int64_t seconds = (n - minutes * BlocksPerMinute) / 10;
    return TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds);
}

std::int64_t ComputeSecondsLeft(std::int64_t freeBytes) {
    return freeBytes / BytesPerSecond;
}

std::string FormatFreeSpace(std::int64_t freeBytes, std::string_view decimalSeparator) {
    // Kept in 64 bits: a 32-bit count of KB turns negative above 2 TB free.
    const std::int64_t kilobytes = freeBytes / 1024;
    // Example: 500,000,000 bytes are 488281 KB, and 488281 / 1024 = 476.8 shows as "Free-477 MB".
    if (kilobytes < 1000000)
        return "Free-" + Fixed(static_cast<double>(kilobytes) / 1024, 0, decimalSeparator) + " MB";
    return "Free-" + Fixed(static_cast<double>(kilobytes) / 1048576, 2, decimalSeparator) + " GB";
}

int LevelIconIndex(std::int16_t peakLeft, std::int16_t peakRight) {
    // The louder peak is picked by signed value; its magnitude is taken only below.
    const int louder = peakLeft > peakRight ? peakLeft : peakRight;
    // Round half to even (the default floating-point rounding mode).
    int level = static_cast<int>(std::lrint(std::abs(louder) / 2048.0));
    // Only the left peak is checked here: a left peak above 600 whose level rounds to 0 still
    // shows icon 1.
    if (level == 0 && peakLeft > 600)
        level = 1;
    return std::min(level, 16);
}

std::int32_t NextTimeScale(std::int32_t minutes) {
    const auto step = std::find(TimeScaleSteps.begin(), TimeScaleSteps.end(), minutes);
    // A minutes value that is not in the list, or is the last step, is returned unchanged.
    if (step == TimeScaleSteps.end() || step + 1 == TimeScaleSteps.end())
        return minutes;
    return *(step + 1);
}

bool TimeScaleShouldGrow(const SharedState& state) {
    // TimeScaleMinutes × 0.9 <= BlocksShown / 600, in exact whole numbers. A
    // scale that cannot grow (600 minutes) asks for no redraw.
    return !state.LoopMode && state.Recorder.IsRecording() &&
           std::int64_t{state.TimeScaleMinutes} * 540 <= std::int64_t{state.BlocksShown} &&
           NextTimeScale(state.TimeScaleMinutes) != state.TimeScaleMinutes;
}

namespace {

// One decimal, as a meter cannot show finer.
double PercentOfFullScale(double value) {
    // Example: 16384 × 1000 / 32767 = 500.02, which rounds to 500 and gives 50.0.
    return std::round(value * 1000.0 / 32767.0) / 10.0;
}

ChannelReading ReadChannel(std::int16_t peak, double mean, double dcAverage, bool dcReduceChecked) {
    // The mean is rounded to a whole sample before it is taken from the peak, so the level
    // measures the peak's distance from the DC offset.
    const double level = PercentOfFullScale(peak - std::lrint(mean));
    return {std::clamp(level, 0.0, 100.0),
            std::clamp(PercentOfFullScale(dcReduceChecked ? dcAverage : mean), -100.0, 100.0)};
}

} // namespace

MeterReading ReadMeters(const SharedState& state, bool dcReduceChecked) {
    if (!state.Recorder.InputOpen())
        return {};
    return {ReadChannel(state.PeakLeft, state.MeanLeft, state.DcAverageLeft, dcReduceChecked),
            ReadChannel(state.PeakRight, state.MeanRight, state.DcAverageRight, dcReduceChecked)};
}

int SecondsOfElapsedText(std::string_view text) {
    int parts[3] = {0, 0, 0};
    // The text must be exactly eight characters with colons at offsets 2 and 5; any other text
    // gives 0.
    if (text.size() != 8 || text[2] != ':' || text[5] != ':')
        return 0;
    for (int i = 0; i < 3; ++i) {
        const char tens = text[3 * i];
        const char ones = text[3 * i + 1];
        if (tens < '0' || tens > '9' || ones < '0' || ones > '9')
            return 0;
        parts[i] = (tens - '0') * 10 + (ones - '0');
    }
    // Example: "01:02:03" gives 3600 + 120 + 3 = 3723.
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

} // namespace tovrik
