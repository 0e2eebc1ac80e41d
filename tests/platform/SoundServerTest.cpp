// Naming of the default capture device from the sound server's answer, and
// the streams as a real sound server (a private PipeWire) sees them.
#include "recorder/platform/SoundServer.h"

#include "recorder/platform/PortAudioWaveOut.h"
#include "tests/support/PipeWireSession.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tovrik {
namespace {

// The cut counts characters, not bytes: the Chinese description keeps 31 characters although each
// takes three bytes in UTF-8. "Monitor of Built-in Audio Analog Stereo" keeps its first 31
// characters, "Monitor of Built-in Audio Analo". A missing or empty description gives "default".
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
    // value_or("-") prints a dash for the missing description.
    for (const auto& c : cases)
        EXPECT_EQ(CaptureDeviceName(c.description, 31), c.expected) << c.description.value_or("-");
}

// No server listens at the address: the answer is nothing, and quickly.
TEST(DefaultSourceWatch, WithoutASoundServer_IsNothing) {
    // PULSE_SERVER points at a socket path inside an empty temporary folder, so nothing answers
    // there.
    test::TempDir folder;
    const char* previous = std::getenv("PULSE_SERVER");
    // The old value is copied, because the pointer getenv returns may not stay valid after setenv.
    const std::string kept = previous ? previous : "";
    setenv("PULSE_SERVER", ("unix:" + (folder / "none").string()).c_str(), 1);
    const auto started = std::chrono::steady_clock::now();
    // The two calls together must finish in under 1000 ms, although the watch is given 2000 ms.
    DefaultSourceWatch watch(std::chrono::milliseconds(2000), std::chrono::milliseconds(0));
    EXPECT_EQ(watch.description(), std::nullopt);
    EXPECT_EQ(watch.description(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    // The earlier PULSE_SERVER is restored, or removed if it was not set.
    previous ? setenv("PULSE_SERVER", kept.c_str(), 1) : unsetenv("PULSE_SERVER");
}

class OnPipeWire : public testing::Test {
protected:
    void SetUp() override {
        // The test is skipped with the reason Unavailable gives when no PipeWire session can run
        // here.
        if (const std::optional<std::string> missing = test::PipeWireSession::Unavailable())
            GTEST_SKIP() << *missing;
        server = std::make_unique<test::PipeWireSession>();
        // Two sources are added and A is made the default, so the tests can switch the default to
        // B.
        server->addSource("studio_a", "Studio Microphone A", 0x100000);
        server->addSource("studio_b", "Studio Microphone B", 0x800000);
        server->setDefaultSource("studio_a");
    }

    std::unique_ptr<test::PipeWireSession> server;
};

TEST_F(OnPipeWire, DefaultSourceWatch_FollowsANewDefault_AndAServerThatComesBack) {
    DefaultSourceWatch watch(std::chrono::milliseconds(250), std::chrono::milliseconds(0));
    EXPECT_EQ(watch.description(), "Studio Microphone A");
    // Changing the default on the server should show up in the same watch, with no new watch
    // built.
    server->setDefaultSource("studio_b");
    EXPECT_TRUE(test::waitUntil([&] { return watch.description() == "Studio Microphone B"; }));

    // Killing the server should turn the answer into nothing. After a restart, a new source is
    // added and made the default, and the same watch must report it.
    server->kill();
    EXPECT_TRUE(test::waitUntil([&] { return watch.description() == std::nullopt; }));
    server->start();
    server->addSource("studio_c", "Studio Microphone C", 0x100000);
    server->setDefaultSource("studio_c");
    EXPECT_TRUE(test::waitUntil([&] { return watch.description() == "Studio Microphone C"; }));
}

TEST_F(OnPipeWire, PlaybackStream_IsShownWithTheProgramsNameIconAndTheRoleMusic) {
    // The label gives the name and icon the server should show for the stream, and the role Music.
    PortAudioWaveOut device(StreamLabel{"Tovrik Recorder", "tovrik-recorder", MediaRole::Music});
    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
    std::vector<char> silence(17640);
    WaveHeader header;
    header.data = silence.data();
    header.bufferLength = static_cast<std::uint32_t>(silence.size());
    device.prepare(header);
    // A buffer of silence is written so that the stream is live when the server is asked.
    device.write(header);

    const auto streams = server->playbackStreams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("application.name"), "Tovrik Recorder");
    EXPECT_EQ(streams[0].at("application.icon_name"), "tovrik-recorder");
    EXPECT_EQ(streams[0].at("media.role"), "music");
    // PIPEWIRE_PROPS must be gone from the environment once open has returned.
    EXPECT_EQ(std::getenv("PIPEWIRE_PROPS"), nullptr) << "the label is only set around the open";
    device.close();
}

} // namespace
} // namespace tovrik
