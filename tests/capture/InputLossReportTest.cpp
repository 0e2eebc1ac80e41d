// The message that tells how much input a recording lost.
#include "recorder/capture/InputLossReport.h"

#include <gtest/gtest.h>

#include <string>

namespace tovrik {
namespace {

struct ReportCase {
    InputLoss loss;
    std::string text;
};

class InputLossReportTest : public testing::TestWithParam<ReportCase> {};

TEST_P(InputLossReportTest, TellsTimePlacesAndTheFirstPlace) {
    EXPECT_EQ(InputLossMessage(GetParam().loss), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Losses, InputLossReportTest,
    testing::Values(
        ReportCase{{}, ""},
        ReportCase{{79380, 2, 42 * 44100 + 30000},
                   "Input lost during recording: 1.8 s in 2 places (first at 00:00:42)."},
        ReportCase{{44100, 1, (3600 + 2 * 60 + 5) * 44100ull},
                   "Input lost during recording: 1.0 s in 1 place (first at 01:02:05)."},
        // An overrun of unknown length still shows as lost time.
        ReportCase{{0, 1, 0}, "Input lost during recording: 0.1 s in 1 place (first at 00:00:00)."},
        ReportCase{{2 * 44100 + 2205, 3, 10 * 44100},
                   "Input lost during recording: 2.1 s in 3 places (first at 00:00:10)."}));

} // namespace
} // namespace tovrik
