/*
 * Builds the Amplify prompt text and turns the typed answers for Amplify and Silence into numbers,
 * throwing InvalidAnswer for text that does not parse. Trimmed strips spaces and tabs from both
 * ends. ParseWhole accepts a result only when from_chars consumes every character.
 */
#include "recorder/editor/EffectPrompts.h"

#include "recorder/core/global.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace tovrik {
namespace {

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The whole text as one number, or empty; a leading '+' is allowed.
template <typename Number> std::optional<Number> ParseWhole(std::string_view text) {
    // std::from_chars does not take a leading '+', so it is dropped here. A lone "+" is kept and
    // then fails to parse.
    if (text.size() > 1 && text.front() == '+')
        text.remove_prefix(1);
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

std::string AmplifyPrompt(float peakFactor) {
    // The peak factor is shown as a rounded percent: 2.5 gives 250.
    const long double percent = static_cast<long double>(peakFactor) * 100;
    return "Input Amplification Factor (1-1000%)\rOriginal Level - 100%\rSound Clipping Level - " +
           std::to_string(static_cast<std::int64_t>(std::nearbyintl(percent)));
}

std::optional<std::int32_t> AmplifyPercent(const std::string& answer) {
    // Only the exact texts "" and "0" give no value. " 0" and "00" parse and return 0.
    if (answer.empty() || answer == "0")
        return std::nullopt;
    const std::optional<std::int32_t> percent = ParseWhole<std::int32_t>(Trimmed(answer));
    if (!percent)
        throw InvalidAnswer("'" + answer + "' is not a valid whole number of percent.");
    return percent;
}

std::uint32_t SilenceBlocksFor(const std::string& answer) {
    const std::string_view text = Trimmed(answer);
    // Blank input means no silence, that is, 0 Blocks.
    if (text.empty())
        return 0;
    const std::optional<double> seconds = ParseWhole<double>(text);
    // std::from_chars also accepts "inf" and "nan", so isfinite is needed before the range check.
    // For example, 2.34 seconds becomes 23.4, which rounds to 23 Blocks.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > MaxSilenceSeconds)
        throw InvalidAnswer("'" + answer + "' is not a number of seconds from 0 to " +
                            std::to_string(MaxSilenceSeconds) + ".");
    // The seconds in single precision, the product in extended precision:
    // 0.05 in single precision lies just above 0.05 and gives one Block.
    const long double blocks = static_cast<long double>(static_cast<float>(*seconds)) * 10.0f;
    return static_cast<std::uint32_t>(std::nearbyintl(blocks));
}

} // namespace tovrik
