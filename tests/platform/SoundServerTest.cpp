// Naming of the default capture device from the sound server's answer.
#include "recorder/platform/SoundServer.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tovrik {
namespace {

TEST(CaptureDeviceName, IsTheServersDescriptionCutTo31Characters_OrDefault) {
    const struct {
        std::optional<std::string> description;
        std::string expected;
    } cases[] = {
        {std::nullopt, "default"},
        {"", "default"},
        {"Built-in Audio Analog Stereo", "Built-in Audio Analog Stereo"},
        {"Monitor of Built-in Audio Analog Stereo", "Monitor of Built-in Audio Analo"},
        {"USB PnP Sound Device Analog Mono", "USB PnP Sound Device Analog Mon"},
        {"内置音频 模拟立体声 麦克风 内置音频 模拟立体声 麦克风 内置音频",
         "内置音频 模拟立体声 麦克风 内置音频 模拟立体声 麦克风 内"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureDeviceName(c.description, 31), c.expected) << c.description.value_or("-");
}

// No server listens at the address: the answer is nothing, and quickly.
TEST(DefaultSourceWatch, WithoutASoundServer_IsNothing) {
    test::TempDir folder;
    const char* previous = std::getenv("PULSE_SERVER");
    const std::string kept = previous ? previous : "";
    setenv("PULSE_SERVER", ("unix:" + (folder / "none").string()).c_str(), 1);
    const auto started = std::chrono::steady_clock::now();
    DefaultSourceWatch watch(std::chrono::milliseconds(2000), std::chrono::milliseconds(0));
    EXPECT_EQ(watch.description(), std::nullopt);
    EXPECT_EQ(watch.description(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    previous ? setenv("PULSE_SERVER", kept.c_str(), 1) : unsetenv("PULSE_SERVER");
}

} // namespace
} // namespace tovrik
