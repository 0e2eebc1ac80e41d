// The input-box prompts of the effects and the checking of their answers. Used
// by the editor's effect commands.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace tovrik {

// An input box answer that asks for nothing the command can do; what() is
// the text shown to the user.
class InvalidAnswer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The longest silence one command inserts: ten hours, the longest recording.
inline constexpr std::uint32_t MaxSilenceSeconds = 36000;

// The Amplify box's prompt for a selection whose peak factor (32767 over
// its largest absolute sample) is peakFactor: it names the level in percent
// at which the loudest sample reaches full scale.
std::string AmplifyPrompt(float peakFactor);

// The percentage the Amplify answer asks for; empty for "" and "0", which
// ask for nothing. Any whole number is taken, also outside 1..1000. Throws
// InvalidAnswer when the answer is no whole number.
std::optional<std::int32_t> AmplifyPercent(const std::string& answer);

// The Blocks of silence the Insert Silence answer asks for: seconds × 10,
// the seconds taken in single precision, rounded half to even (0.25 gives 2,
// 0.05 gives 1). Throws InvalidAnswer when the answer is not a number of
// seconds from 0 to MaxSilenceSeconds; an empty answer asks for none.
std::uint32_t SilenceBlocksFor(const std::string& answer);

} // namespace tovrik
