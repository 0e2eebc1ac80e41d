// Tests of the board's media procedures: the command strings they send and
// their effect on a fake player.

#include "board/Mcidevice.h"

#include "tests/board/BoardFakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovrik::test {
namespace {

using testing::ElementsAre;

// A path with a space and non-ASCII characters, to show it goes into the open command without
// quotes.
const std::string SoundPath = "/home/ann lee/SoundCard/rore/打雷.mp3";
const std::string OpenCommand = "open " + SoundPath + " alias mediaDevice";

TEST(McideviceTest, OpenAndPlay_ClosesOpensSetsVolumeAndPlays_PathUnquoted) {
    RecordingCommandSender sender;
    // A temporary Mcidevice over the sender is enough; only the commands it sends are checked.
    Mcidevice(sender).MciOpenAndPlay(SoundPath, 100);
    EXPECT_THAT(sender.commands,
                ElementsAre("close mediaDevice", OpenCommand, "setaudio mediaDevice volume to 1000",
                            "play mediaDevice"));
}

TEST(McideviceTest, OpenAndPlay_FailedOpen_ClosesTheAliasAgainAndStops) {
    RecordingCommandSender sender;
    sender.failing = {OpenCommand};
    Mcidevice(sender).MciOpenAndPlay(SoundPath, 100);
    // After a failed open, the alias is closed again and no volume or play command is sent.
    EXPECT_THAT(sender.commands,
                ElementsAre("close mediaDevice", OpenCommand, "close mediaDevice"));
}

TEST(McideviceTest, Close_SendsCloseForTheAlias) {
    RecordingCommandSender sender;
    Mcidevice(sender).MciClose();
    EXPECT_THAT(sender.commands, ElementsAre("close mediaDevice"));
}

TEST(McideviceTest, SetVolume_SendsTenTimesTheValueInFourDigits) {
    const struct {
        std::uint8_t volume;
        const char* digits;
    } cases[] = {{100, "1000"}, {50, "0500"}, {7, "0070"}, {0, "0000"}, {255, "2550"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        RecordingCommandSender sender;
        Mcidevice(sender).MciSetVolume(c.volume);
        EXPECT_THAT(sender.commands,
                    ElementsAre(std::string("setaudio mediaDevice volume to ") + c.digits));
    }
}

// The procedures over the real command interpreter and a fake player.
class McideviceOnPlayerTest : public testing::Test {
protected:
    // Only SoundPath exists for the fake player; any other path fails to open.
    McideviceOnPlayerTest() { player.existingFiles = {SoundPath}; }

    // Declared in this order because commands is built from player and mci from commands.
    FakeMediaPlayer player;
    MediaCommandInterpreter commands{player};
    Mcidevice mci{commands};
};

TEST_F(McideviceOnPlayerTest, SecondPressOfTheSameSound_RestartsItFromAFreshOpen) {
    mci.MciOpenAndPlay(SoundPath, 100);
    player.calls.clear();
    mci.MciOpenAndPlay(SoundPath, 100);
    // A single close is expected: the fake logs a close only while a file is open, so after the
    // first close its open adds none.
    EXPECT_THAT(player.calls, ElementsAre("close", "open " + SoundPath, "volume 1000", "play"));
    EXPECT_TRUE(player.playing);
}

TEST_F(McideviceOnPlayerTest, PressOfAMissingSound_LeavesThePreviousSoundStopped) {
    mci.MciOpenAndPlay(SoundPath, 100);
    mci.MciOpenAndPlay("/home/ann lee/SoundCard/rore/gone.mp3", 100);
    // The fake's open closes the previous sound before it fails, so nothing stays open or playing.
    EXPECT_FALSE(player.openPath.has_value());
    EXPECT_FALSE(player.playing);
}

TEST_F(McideviceOnPlayerTest, VolumeAtZero_PlaysMutedAndMovingItUpChangesTheVolumeWithoutRestart) {
    mci.MciOpenAndPlay(SoundPath, 0);
    EXPECT_EQ(player.volume, 0);
    player.calls.clear();
    // Volume 60 reaches the player as 600, with no close, open or play around it.
    mci.MciSetVolume(60);
    EXPECT_THAT(player.calls, ElementsAre("volume 600"));
    EXPECT_TRUE(player.playing);
}

TEST_F(McideviceOnPlayerTest, StopWithNothingOpen_TouchesNothing) {
    mci.MciClose();
    // With nothing open, the test expects neither the close nor the volume change to reach the
    // player.
    mci.MciSetVolume(30);
    EXPECT_TRUE(player.calls.empty());
}

} // namespace
} // namespace tovrik::test
