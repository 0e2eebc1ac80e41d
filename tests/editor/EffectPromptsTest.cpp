// Tests of the effects' prompts and the checking of their answers.

#include "recorder/editor/EffectPrompts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tovrik {
namespace {

// A factor of exactly 1 clips at 100 %, and 32767 / 16384 is just under 2 but still rounds to 200.
TEST(AmplifyPrompt, NamesTheClippingLevelInWholePercent) {
    // A selection whose loudest sample is 10000: 32767 / 10000 in single
    // precision is 3.2767000198, which gives 328 %.
    EXPECT_EQ(AmplifyPrompt(32767.0f / 10000.0f),
              "Input Amplification Factor (1-1000%)\rOriginal Level - 100%\r"
              "Sound Clipping Level - 328");
    EXPECT_TRUE(AmplifyPrompt(1.0f).ends_with("\rSound Clipping Level - 100"));
    EXPECT_TRUE(AmplifyPrompt(32767.0f / 16384.0f).ends_with(" - 200"));
}

TEST(AmplifyPercent, TakesAnyWholeNumberAndNothingForEmptyOrZero) {
    struct Case {
        const char* answer;
        std::optional<std::int32_t> percent;
    };
    // Only the answers "" and "0" give nothing, while "00" parses to 0. Surrounding spaces and a
    // leading plus sign are accepted, and -50 and 1500 come back unchanged.
    for (const Case& c :
         {Case{"", std::nullopt}, Case{"0", std::nullopt}, Case{"100", 100}, Case{"200", 200},
          Case{"1500", 1500}, Case{"-50", -50}, Case{" 150 ", 150}, Case{"+20", 20}, Case{"00", 0}})
        EXPECT_EQ(AmplifyPercent(c.answer), c.percent) << '"' << c.answer << '"';
}

TEST(AmplifyPercent, RefusesAnswersThatAreNoWholeNumber) {
    // "99999999999" does not fit in a 32-bit integer, so it is refused just like text or a
    // fraction.
    for (const char* answer : {"abc", "1.5", "12abc", "+", " ", "99999999999"})
        EXPECT_THROW(AmplifyPercent(answer), InvalidAnswer) << '"' << answer << '"';
}

TEST(SilenceBlocksFor, RoundsTenthsOfTheSinglePrecisionSecondsHalfToEven) {
    struct Case {
        const char* answer;
        std::uint32_t blocks;
    };
    // "0.25" is 2.5 tenths and rounds half to even to 2. "0.05" gives 1 because single precision
    // stores 0.05 a little above it. "" counts as zero Blocks, and 36000 seconds is the longest
    // answer accepted, giving 360000 Blocks.
    for (const Case& c :
         {Case{"0.25", 2}, Case{"0.05", 1}, Case{"0.04", 0}, Case{"2.5", 25}, Case{"1", 10},
          Case{"0", 0}, Case{"", 0}, Case{" 3 ", 30}, Case{"1e1", 100}, Case{"36000", 360000}})
        EXPECT_EQ(SilenceBlocksFor(c.answer), c.blocks) << '"' << c.answer << '"';
}

TEST(SilenceBlocksFor, RefusesNegativeTooLongAndNonNumericAnswers) {
    // "36000.5" is just past the longest accepted length, "1e300" lies beyond single precision,
    // and a comma is not taken as a decimal point.
    for (const char* answer : {"-1", "-0.5", "abc", "1,5", "inf", "nan", "36000.5", "1e300"})
        EXPECT_THROW(SilenceBlocksFor(answer), InvalidAnswer) << '"' << answer << '"';
}

} // namespace
} // namespace tovrik
