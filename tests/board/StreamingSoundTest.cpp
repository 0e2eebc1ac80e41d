// Streaming a sound: decoding ahead of the player on its own thread, within a
// bounded ring, from open to the end of the file or to an early close.
#include "board/StreamingSound.h"
#include "board/SoundRenderer.h"

#include "tests/board/TestMp3.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>

namespace tovrik::test {
namespace {

// Far more than the rings these tests give the sound.
constexpr double LongSeconds = 5.0;
constexpr std::size_t SmallRingFrames = 8192;

class StreamingSoundTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = std::make_unique<TempDir>();
        MakeMp3(LongPath(), 2, 44100, LongSeconds);
        MakeMp3(ShortPath(), 1, 22050, 0.05);
    }
    static void TearDownTestSuite() { folder.reset(); }

    static std::string LongPath() { return (*folder / "long.mp3").string(); }
    static std::string ShortPath() { return (*folder / "short.mp3").string(); }

    // The whole file decoded on this thread, to compare the stream with.
    static std::vector<std::int16_t> WholeFile(const std::string& path) {
        const auto decoder = Mp3Decoder::Open(path);
        EXPECT_NE(decoder, nullptr);
        return decoder ? ReadToEnd(*decoder) : std::vector<std::int16_t>{};
    }

    // Plays the sound to its end as the audio callback does, waiting for the
    // decoding where the ring runs dry.
    static std::vector<std::int16_t> PlayToEnd(StreamingSound& sound) {
        SoundRenderer renderer(sound.ring(), sound.channels());
        std::vector<std::int16_t> played;
        std::vector<std::int16_t> block(1000 * static_cast<std::size_t>(sound.channels()));
        for (;;) {
            const auto rendered = renderer.render(block);
            played.insert(played.end(), block.begin(),
                          block.begin() + static_cast<std::ptrdiff_t>(rendered.Samples));
            if (!rendered.More)
                return played;
            if (rendered.Samples == 0 && !waitUntil([&] {
                    return sound.ring().readable() > 0 || sound.ring().exhausted();
                })) {
                ADD_FAILURE() << "the decoding stalled after " << played.size() << " samples";
                return played;
            }
        }
    }

    static std::unique_ptr<TempDir> folder;
};

std::unique_ptr<TempDir> StreamingSoundTest::folder;

TEST_F(StreamingSoundTest, LongFile_OpensWithFirstFramesReady_DecodesOnlyARingAhead_AndPlaysWhole) {
    const auto sound = StreamingSound::Open(LongPath(), SmallRingFrames);
    ASSERT_NE(sound, nullptr);
    EXPECT_GT(sound->ring().readable(), 0U);
    EXPECT_FALSE(sound->ring().exhausted());

    // Nothing is played: the decoding fills the ring and waits there.
    ASSERT_TRUE(waitUntil([&] { return sound->ring().writable() < 4096 * 2; }));
    EXPECT_LE(sound->decodedFrames(), SmallRingFrames);
    EXPECT_FALSE(sound->ring().exhausted());

    const auto whole = WholeFile(LongPath());
    ASSERT_GT(whole.size(), 2 * 44100 * (LongSeconds - 0.1));
    EXPECT_EQ(PlayToEnd(*sound), whole);
    EXPECT_TRUE(sound->ring().exhausted());
    EXPECT_EQ(sound->decodedFrames(), whole.size() / 2);
}

TEST_F(StreamingSoundTest, ShortFile_IsDecodedWholeAtOpenAndEnds) {
    const auto sound = StreamingSound::Open(ShortPath());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->rate(), 22050);
    EXPECT_EQ(sound->channels(), 1);
    const auto whole = WholeFile(ShortPath());
    EXPECT_EQ(sound->ring().readable(), whole.size());
    EXPECT_EQ(PlayToEnd(*sound), whole);
}

// Closing a sound while its thread waits for room in a full ring, or while it
// is still decoding, stops and joins the thread with nothing left behind.
TEST_F(StreamingSoundTest, CloseWhileDecoding_EndsTheThread) {
    for (const std::size_t ringFrames : {SmallRingFrames, StreamingSound::DefaultRingFrames}) {
        SCOPED_TRACE(ringFrames);
        auto sound = StreamingSound::Open(LongPath(), ringFrames);
        ASSERT_NE(sound, nullptr);
        sound.reset();

        sound = StreamingSound::Open(LongPath(), ringFrames);
        ASSERT_NE(sound, nullptr);
        SoundRenderer renderer(sound->ring(), sound->channels());
        std::vector<std::int16_t> block(4096);
        ASSERT_TRUE(waitUntil([&] { return sound->ring().writable() < 4096 * 2; }));
        renderer.render(block);
        sound.reset();
    }
}

} // namespace
} // namespace tovrik::test
