// Tests of the media command interpreter on a fake player: parsing, aliases,
// volume and results.

#include "board/MediaCommands.h"

#include "tests/board/BoardFakes.h"

#include <gtest/gtest.h>

#include <cctype>

namespace tovrik::test {
namespace {

// The path holds a space and non-ASCII characters, so the interpreter cannot find the path by
// splitting the open command at whitespace. The fixture makes it the only file the fake player
// reports as existing.
const std::string SoundPath = "/home/ann lee/SoundCard/rore/打雷.mp3";

class MediaCommandsTest : public testing::Test {
protected:
    // Only SoundPath exists on the fake, so opening any other path fails unless a test first adds
    // that path to existingFiles.
    MediaCommandsTest() { player.existingFiles = {SoundPath}; }

    int Send(const std::string& command) { return commands.MciSendString(command); }
    // Every other command in these tests names the alias this open registers, so most tests call
    // this first.
    int OpenSound() { return Send("open " + SoundPath + " alias mediaDevice"); }

    FakeMediaPlayer player;
    // Members are built in declaration order, so player already exists when the interpreter is
    // built from it.
    MediaCommandInterpreter commands{player};
};

TEST_F(MediaCommandsTest, Open_TakesEverythingBeforeTheAliasAsThePath_SpacesIncluded) {
    EXPECT_EQ(OpenSound(), MciSuccess);
    EXPECT_EQ(player.openPath, SoundPath);
}

TEST_F(MediaCommandsTest, Open_PathContainingTheWordAlias_SplitsAtTheLastAlias) {
    // The path itself contains " alias ". Splitting at the first occurrence would give "/tmp/x" as
    // the path, and the expected openPath below only matches a split at the last one.
    const std::string path = "/tmp/x alias y/打雷.mp3";
    player.existingFiles = {path};
    EXPECT_EQ(Send("open " + path + " alias mediaDevice"), MciSuccess);
    EXPECT_EQ(player.openPath, path);
    // Close succeeds only if the text after the last " alias " was registered as mediaDevice.
    EXPECT_EQ(Send("close mediaDevice"), MciSuccess);
}

TEST_F(MediaCommandsTest, Open_MissingFile_FailsAndLeavesTheAliasUnknown) {
    // A failed open must not register the alias, so the play and close that follow also fail and
    // nothing starts playing.
    EXPECT_NE(Send("open /nowhere/到水.mp3 alias mediaDevice"), MciSuccess);
    EXPECT_NE(Send("play mediaDevice"), MciSuccess);
    EXPECT_NE(Send("close mediaDevice"), MciSuccess);
    EXPECT_FALSE(player.playing);
}

TEST_F(MediaCommandsTest, Open_WhileTheAliasIsOpen_FailsAndKeepsTheFirstSound) {
    ASSERT_EQ(OpenSound(), MciSuccess);
    player.existingFiles.insert("/tmp/other.mp3");
    // The second open with the same alias is refused, and openPath still holding SoundPath shows
    // the first sound was neither replaced nor closed.
    EXPECT_NE(Send("open /tmp/other.mp3 alias mediaDevice"), MciSuccess);
    EXPECT_EQ(player.openPath, SoundPath);
}

TEST_F(MediaCommandsTest, OpenedSound_PlaysTakesVolumeAndCloses) {
    ASSERT_EQ(OpenSound(), MciSuccess);
    EXPECT_EQ(Send("setaudio mediaDevice volume to 0500"), MciSuccess);
    EXPECT_EQ(Send("play mediaDevice"), MciSuccess);
    EXPECT_TRUE(player.playing);
    EXPECT_EQ(player.volume, 500);
    EXPECT_EQ(Send("close mediaDevice"), MciSuccess);
    // Close clears openPath and forgets the alias, so a play afterwards fails.
    EXPECT_FALSE(player.openPath.has_value());
    EXPECT_NE(Send("play mediaDevice"), MciSuccess);
}

TEST_F(MediaCommandsTest, MalformedOrUnknownCommands_FailWithoutTouchingThePlayer) {
    ASSERT_EQ(OpenSound(), MciSuccess);
    // Clears the calls the open made, so that the check after the loop sees only calls made by the
    // bad commands.
    player.calls.clear();
    // The list covers an empty command, a missing alias, an unknown verb and wrong aliases. It
    // also covers an unknown setaudio property, a missing volume, and opens lacking an alias, a
    // path or an alias name.
    for (const char* command :
         {"", "play", "pause mediaDevice", "play otherDevice", "close otherDevice",
          "setaudio otherDevice volume to 0500", "setaudio mediaDevice treble to 0500",
          "setaudio mediaDevice volume to", "open /tmp/a.mp3", "open alias mediaDevice",
          "open /tmp/a.mp3 alias "}) {
        SCOPED_TRACE(command);
        EXPECT_NE(Send(command), MciSuccess);
    }
    EXPECT_TRUE(player.calls.empty());
}

TEST_F(MediaCommandsTest, CommandsWithNothingOpen_Fail) {
    // With nothing opened, even well-formed commands for mediaDevice fail, and the player is never
    // called.
    for (const char* command :
         {"play mediaDevice", "setaudio mediaDevice volume to 1000", "close mediaDevice"}) {
        SCOPED_TRACE(command);
        EXPECT_NE(Send(command), MciSuccess);
    }
    EXPECT_TRUE(player.calls.empty());
}

struct VolumeCase {
    const char* value;
    std::optional<int> volume; // empty: the command is refused
};

void PrintTo(const VolumeCase& c, std::ostream* out) {
    *out << '"' << c.value << "\" gives ";
    if (c.volume)
        *out << *c.volume;
    else
        *out << "an error";
}

class SetAudioVolumeTest : public MediaCommandsTest,
                           public testing::WithParamInterface<VolumeCase> {};

TEST_P(SetAudioVolumeTest, VolumeValue_ReachesThePlayerOnlyWhenInRange) {
    ASSERT_EQ(OpenSound(), MciSuccess);
    // -1 is outside the accepted range, so it survives only if the command is refused, which is
    // what value_or(-1) expects.
    player.volume = -1;
    const int result = Send(std::string("setaudio mediaDevice volume to ") + GetParam().value);
    EXPECT_EQ(result == MciSuccess, GetParam().volume.has_value());
    EXPECT_EQ(player.volume, GetParam().volume.value_or(-1));
}

// Values from 0 to 1000 are accepted with or without leading zeros. Values above 1000, negative
// values, text with a non-digit and a number too large for an int are refused.
INSTANTIATE_TEST_SUITE_P(Values, SetAudioVolumeTest,
                         testing::Values(VolumeCase{"1000", 1000}, VolumeCase{"0500", 500},
                                         VolumeCase{"0070", 70}, VolumeCase{"0000", 0},
                                         VolumeCase{"7", 7}, VolumeCase{"1001", {}},
                                         VolumeCase{"2550", {}}, VolumeCase{"-5", {}},
                                         VolumeCase{"05x0", {}},
                                         VolumeCase{"99999999999999999999", {}}),
                         [](const auto& info) {
                             std::string name = "Value";
                             // Test names may hold only letters, digits and underscores, so other
                             // characters become '_'. For example, "-5" gives "Value_5".
                             for (char c : std::string(info.param.value))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

} // namespace
} // namespace tovrik::test
