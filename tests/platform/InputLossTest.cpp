// Counting lost input from the deliveries of a capture stream.
#include "recorder/platform/InputLoss.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tovrik {
namespace {

constexpr double Rate = 44100;

// A capture stream as its callback sees it: deliveries of Period frames as
// the device's clock makes them due, each read a little after.
class CaptureStream {
public:
    static constexpr std::uint64_t Period = 1024;
    static constexpr double Lateness = 0.003;

    explicit CaptureStream(InputLossCounter& counter) : counter_(counter) {}

    // The device runs for `seconds`, its clock off by `ppm` from the
    // program's (slow when positive).
    void Run(double seconds, double ppm = 0) {
        for (double run = 0; run < seconds; run += Period / Rate) {
            completed_ += Period / Rate * (1 + ppm * 1e-6);
            Deliver(completed_ + Lateness, Period, 0);
        }
    }
    // As Run, but no buffer is queued for any of the frames.
    void RunWithoutBuffers(double seconds) {
        for (double run = 0; run < seconds; run += Period / Rate) {
            completed_ += Period / Rate;
            Deliver(completed_ + Lateness, Period, Period);
        }
    }
    // The whole process is held up: the device's frames go on but nobody
    // reads them, and a device buffer of `buffered` seconds keeps the newest;
    // they are read at once when the process goes on.
    void Hold(double seconds, double buffered) {
        completed_ += seconds;
        ReadAtOnce(buffered);
    }
    // The reading thread wakes `seconds` late and reads all that waited.
    void WakeLate(double seconds) {
        completed_ += seconds;
        ReadAtOnce(seconds);
    }
    // The next delivery reports that the host discarded input before it.
    void Overrun() { overrun_ = true; }
    // An input without a clock of its own, read `speed` times as fast as
    // real time for `seconds` of the clock.
    void RunFaster(double seconds, double speed) {
        for (double run = 0; run < seconds; run += Period / Rate / speed) {
            completed_ += Period / Rate / speed;
            Deliver(completed_ + Lateness, Period, 0);
        }
    }
    // The device hands over `seconds` it had buffered, all at once (at the
    // start of the stream, or as it catches up).
    void ReadBuffered(double seconds) { ReadAtOnce(seconds); }

private:
    void ReadAtOnce(double seconds) {
        const auto periods = static_cast<int>(seconds * Rate / Period);
        for (int i = 0; i < periods; ++i)
            Deliver(completed_ + Lateness + i * 1e-4, Period, 0);
    }
    void Deliver(double now, std::uint64_t frames, std::uint64_t unqueued) {
        counter_.deliver(now, frames, unqueued, std::exchange(overrun_, false));
    }

    InputLossCounter& counter_;
    double completed_ = 1000; // the monotonic clock started long before
    bool overrun_ = false;
};

struct LossCase {
    const char* name;
    std::function<void(CaptureStream&)> play;
    double lostSeconds; // about; within 2 periods
    std::uint32_t places;
    double firstAtSeconds; // about; within 2 periods
    bool aheadOfClock = false;
};

class InputLossCase : public testing::TestWithParam<LossCase> {};

TEST_P(InputLossCase, CountsAboutTheTimeLostAndItsPlaces) {
    InputLossCounter counter(Rate);
    CaptureStream stream(counter);
    GetParam().play(stream);
    counter.finish();

    const InputLoss loss = counter.loss();
    const double tolerance = 2.0 * CaptureStream::Period / Rate;
    EXPECT_NEAR(loss.frames / Rate, GetParam().lostSeconds, tolerance);
    EXPECT_EQ(loss.places, GetParam().places);
    if (GetParam().places > 0) {
        EXPECT_NEAR(loss.firstAt / Rate, GetParam().firstAtSeconds, tolerance);
    }
    EXPECT_EQ(counter.aheadOfClock(), GetParam().aheadOfClock);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, InputLossCase,
    testing::Values(LossCase{"SteadyForTenMinutes", [](CaptureStream& s) { s.Run(600); }, 0, 0, 0},
                    LossCase{"DeviceClockOffByFiveHundredPpm",
                             [](CaptureStream& s) {
                                 s.Run(300, 500);
                                 s.Run(300, -500);
                             },
                             0, 0, 0},
                    LossCase{"ReaderWakesLateButTheDeviceKeptEverything",
                             [](CaptureStream& s) {
                                 s.Run(5);
                                 s.WakeLate(0.8);
                                 s.Run(5);
                             },
                             0, 0, 0},
                    LossCase{"ProcessHeldOneSecond",
                             [](CaptureStream& s) {
                                 s.Run(42);
                                 s.Hold(1.0, 0.1);
                                 s.Run(5);
                             },
                             0.9, 1, 42},
                    LossCase{"ProcessHeldFiveSecondsThenTwoSeconds",
                             [](CaptureStream& s) {
                                 s.Run(10);
                                 s.Hold(5.0, 0.1);
                                 s.Run(20);
                                 s.Hold(2.0, 0.1);
                                 s.Run(3);
                             },
                             6.8, 2, 10},
                    LossCase{"StoppedRightAfterAHold",
                             [](CaptureStream& s) {
                                 s.Run(3);
                                 s.Hold(1.0, 0.1);
                                 s.Run(0.2);
                             },
                             0.9, 1, 3},
                    LossCase{"FramesWithoutABufferForOneSecond",
                             [](CaptureStream& s) {
                                 s.Run(4);
                                 s.RunWithoutBuffers(1);
                                 s.Run(2);
                             },
                             1, 1, 4},
                    LossCase{"OverrunReported",
                             [](CaptureStream& s) {
                                 s.Run(7);
                                 s.Overrun();
                                 s.Run(1);
                             },
                             0, 1, 7},
                    LossCase{"DeviceBufferHandedOverAtTheStart",
                             [](CaptureStream& s) {
                                 s.ReadBuffered(0.5);
                                 s.Run(60);
                             },
                             0, 0, 0},
                    LossCase{"TenHoursOfADeviceClockFastByFiveHundredPpm",
                             [](CaptureStream& s) {
                                 s.ReadBuffered(0.5);
                                 s.Run(36000, -500);
                             },
                             0, 0, 0},
                    LossCase{"FileReadFiftyTimesAsFastAsRealTime",
                             [](CaptureStream& s) { s.RunFaster(0.1, 50); }, 0, 0, 0, true},
                    LossCase{"InputOnePercentFastForThreeMinutes",
                             [](CaptureStream& s) { s.Run(180, -10000); }, 0, 0, 0, true}),
    [](const testing::TestParamInfo<LossCase>& info) { return info.param.name; });

TEST(InputLossCounterTest, Reset_StartsAfreshWithTheNextDelivery) {
    InputLossCounter counter(Rate);
    CaptureStream first(counter);
    first.Run(2);
    first.Hold(3, 0.1);
    first.Run(2);
    counter.finish();
    ASSERT_EQ(counter.loss().places, 1u);

    counter.reset();
    EXPECT_EQ(counter.loss(), InputLoss{});
    EXPECT_FALSE(counter.aheadOfClock());
    CaptureStream second(counter);
    second.Run(2);
    counter.finish();
    EXPECT_EQ(counter.loss(), InputLoss{});
}

} // namespace
} // namespace tovrik
