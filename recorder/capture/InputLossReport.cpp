// The lost-input message after a recording.
#include "recorder/capture/InputLossReport.h"

#include "recorder/core/global.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tovrik {

std::string InputLossMessage(const InputLoss& loss) {
    // Nothing lost gives an empty string, with no zero-length report.
    if (loss.places == 0)
        return {};
    // Whole numbers only: the point stays a point whatever the locale.
    const auto tenths =
        std::max<unsigned long long>(1, static_cast<unsigned long long>(std::llround(
                                            static_cast<double>(loss.frames) * 10 / CaptureRate)));
    // The loss is counted in tenths of a second, rounded and raised to at least 1, so 18 tenths
    // print as 1.8 s and a tiny loss still reads 0.1 s. The first loss is truncated to whole
    // seconds and split into hours, minutes and seconds, e.g. 3725 prints as 01:02:05.
    const std::uint64_t second = loss.firstAt / CaptureRate;
    char text[160];
    std::snprintf(text, sizeof text,
                  "Input lost during recording: %llu.%llu s in %u %s (first at "
                  "%02llu:%02llu:%02llu).",
                  tenths / 10, tenths % 10, loss.places, loss.places == 1 ? "place" : "places",
                  static_cast<unsigned long long>(second / 3600),
                  static_cast<unsigned long long>(second / 60 % 60),
                  static_cast<unsigned long long>(second % 60));
    return text;
}

std::string InputLostMessage(const std::string& elapsed) {
    return "录音已停止：声音输入在 " + elapsed + " 时丢失。已录下的声音都保留着。";
}

} // namespace tovrik
