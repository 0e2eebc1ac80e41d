// Tests of the lock-free header queue between program and device callback.

#include "recorder/platform/WaveHeaderQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

namespace tovrik {
namespace {

// A header over its own buffer of the given length or content.
struct OwnedHeader {
    explicit OwnedHeader(std::uint32_t length) : OwnedHeader(std::vector<char>(length)) {}
    explicit OwnedHeader(std::vector<char> content) : bytes(std::move(content)) {
        // The header points into bytes, so an OwnedHeader must stay at the same address while it
        // is queued.
        header.data = bytes.data();
        header.bufferLength = static_cast<std::uint32_t>(bytes.size());
    }
    std::vector<char> bytes;
    WaveHeader header;
};

std::vector<char> countingBytes(std::size_t count, int first = 0) {
    std::vector<char> bytes(count);
    // Bytes count up from first, wrapping as char.
    std::iota(bytes.begin(), bytes.end(), static_cast<char>(first));
    return bytes;
}

TEST(WaveHeaderQueue, FillsHeadersInQueueOrder_SpanningOneChunkOverTwo) {
    WaveHeaderQueue queue;
    OwnedHeader first(6), second(6);
    queue.push(first.header);
    queue.push(second.header);

    const std::vector<char> chunk = countingBytes(9);
    // fill returns the number of bytes no header took. All 9 fit: 6 complete the first header and
    // 3 start the second.
    EXPECT_EQ(queue.fill(chunk.data(), chunk.size()), 0u);

    EXPECT_TRUE(first.header.done);
    EXPECT_EQ(first.header.bytesRecorded, 6u);
    EXPECT_EQ(first.bytes, std::vector<char>(chunk.begin(), chunk.begin() + 6));
    EXPECT_FALSE(second.header.done);
    EXPECT_EQ(second.header.bytesRecorded, 3u);
    EXPECT_EQ(std::vector<char>(second.bytes.begin(), second.bytes.begin() + 3),
              std::vector<char>(chunk.begin() + 6, chunk.end()));
}

TEST(WaveHeaderQueue, BytesWithNoQueuedHeader_AreReturnedAsDropped) {
    WaveHeaderQueue queue;
    OwnedHeader only(4);
    queue.push(only.header);

    const std::vector<char> chunk = countingBytes(10);
    // The 4-byte header takes 4 bytes and 6 are dropped. The full header leaves the queue, so the
    // next fill drops all 10 and leaves it untouched.
    EXPECT_EQ(queue.fill(chunk.data(), chunk.size()), 6u);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.fill(chunk.data(), chunk.size()), 10u);
    EXPECT_EQ(only.header.bytesRecorded, 4u);
}

TEST(WaveHeaderQueue, HandBack_MarksEveryQueuedHeaderDone_KeepingPartialCounts) {
    WaveHeaderQueue queue;
    OwnedHeader partial(8), untouched(8);
    queue.push(partial.header);
    queue.push(untouched.header);
    const std::vector<char> chunk = countingBytes(5);
    // Five bytes go into the first header, leaving it part-filled.
    queue.fill(chunk.data(), chunk.size());

    queue.handBackAll();

    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(partial.header.done);
    EXPECT_EQ(partial.header.bytesRecorded, 5u);
    EXPECT_TRUE(untouched.header.done);
    EXPECT_EQ(untouched.header.bytesRecorded, 0u);
    // Nothing is filled after the hand-back.
    EXPECT_EQ(queue.fill(chunk.data(), chunk.size()), 5u);
    EXPECT_EQ(partial.header.bytesRecorded, 5u);
}

TEST(WaveHeaderQueue, Requeueing_StartsTheHeaderEmptyAgain) {
    WaveHeaderQueue queue;
    OwnedHeader header(4);
    queue.push(header.header);
    const std::vector<char> first = countingBytes(4);
    queue.fill(first.data(), first.size());
    ASSERT_TRUE(header.header.done);

    // Pushing again clears done and bytesRecorded, so the next fill writes from the buffer's
    // start.
    queue.push(header.header);
    EXPECT_FALSE(header.header.done);
    EXPECT_EQ(header.header.bytesRecorded, 0u);
    const std::vector<char> second = countingBytes(4, 100);
    queue.fill(second.data(), second.size());
    EXPECT_EQ(header.bytes, second);
}

TEST(WaveHeaderQueue, FullQueue_RefusesAnotherHeader) {
    WaveHeaderQueue queue;
    // A deque never moves its elements when it grows at the end, so each header keeps the address
    // the queue holds.
    std::deque<OwnedHeader> headers;
    // One header more than the queue can hold.
    for (std::size_t i = 0; i <= WaveHeaderQueue::Capacity; ++i)
        headers.emplace_back(4);
    for (std::size_t i = 0; i < WaveHeaderQueue::Capacity; ++i)
        ASSERT_TRUE(queue.push(headers[i].header));
    EXPECT_FALSE(queue.push(headers.back().header));

    // Filling one frees a slot.
    const std::vector<char> chunk = countingBytes(4);
    // Four bytes fill the first header, which leaves the queue and frees a slot.
    queue.fill(chunk.data(), chunk.size());
    EXPECT_TRUE(queue.push(headers.back().header));
}

// The program thread keeps adding while the device thread fills: every byte
// lands in order across the headers, none lost, none twice.
TEST(WaveHeaderQueue, AddingWhileFillingOnAnotherThread_KeepsEveryByteInOrder) {
    constexpr std::size_t HeaderCount = 2000;
    constexpr std::uint32_t HeaderLength = 12;
    std::deque<OwnedHeader> headers;
    for (std::size_t i = 0; i < HeaderCount; ++i)
        headers.emplace_back(HeaderLength);

    WaveHeaderQueue queue;
    // The producer yields while the queue is full and retries the same header, so every header is
    // pushed once and in order.
    std::thread producer([&] {
        for (OwnedHeader& owned : headers)
            while (!queue.push(owned.header))
                std::this_thread::yield();
    });

    // The filler sends a byte counter in chunks of 7, retrying what was dropped.
    const std::size_t total = HeaderCount * HeaderLength;
    // sent counts only bytes a header took. A chunk's values come from sent, so dropped bytes are
    // sent again with the same values.
    std::size_t sent = 0;
    while (sent < total) {
        char chunk[7];
        const std::size_t count = std::min<std::size_t>(sizeof chunk, total - sent);
        for (std::size_t i = 0; i < count; ++i)
            chunk[i] = static_cast<char>((sent + i) % 251);
        sent += count - queue.fill(chunk, count);
    }
    producer.join();

    for (std::size_t h = 0; h < HeaderCount; ++h) {
        // Every header must be marked done, and each byte must be the counter value for its
        // position across all headers.
        ASSERT_TRUE(headers[h].header.done) << "header " << h;
        for (std::size_t i = 0; i < HeaderLength; ++i)
            ASSERT_EQ(headers[h].bytes[i], static_cast<char>((h * HeaderLength + i) % 251))
                << "header " << h << " byte " << i;
    }
}

TEST(WaveHeaderQueueDrain, TakesHeadersInQueueOrder_OneCallSpanningTwoWithoutGap) {
    WaveHeaderQueue queue;
    // The first header holds 1..6 and the second 7..12.
    OwnedHeader first(countingBytes(6, 1)), second(countingBytes(6, 7));
    queue.push(first.header);
    queue.push(second.header);

    std::vector<char> output(9);
    // drain returns how many requested bytes no header supplied, here 0: 6 come from the first
    // header and 3 from the second.
    EXPECT_EQ(queue.drain(output.data(), output.size()), 0u);

    EXPECT_EQ(output, countingBytes(9, 1));
    EXPECT_TRUE(first.header.done);
    EXPECT_EQ(first.header.bytesRecorded, 6u);
    EXPECT_FALSE(second.header.done);
    EXPECT_EQ(second.header.bytesRecorded, 3u);

    // The next call goes on where the last one stopped.
    std::vector<char> rest(3);
    // The second header goes on from its fourth byte, giving 10..12, and is then done.
    EXPECT_EQ(queue.drain(rest.data(), rest.size()), 0u);
    EXPECT_EQ(rest, countingBytes(3, 10));
    EXPECT_TRUE(second.header.done);
    EXPECT_EQ(second.header.bytesRecorded, 6u);
    EXPECT_TRUE(queue.empty());
}

TEST(WaveHeaderQueueDrain, BytesNoHeaderSupplies_AreCountedFromTheEndAndLeftUntouched) {
    WaveHeaderQueue queue;
    OwnedHeader only(countingBytes(4, 1));
    queue.push(only.header);

    std::vector<char> output(10, 'x');
    // The unsupplied bytes are the last 6 of the request and keep their 'x'.
    EXPECT_EQ(queue.drain(output.data(), output.size()), 6u);
    EXPECT_EQ(output, (std::vector<char>{1, 2, 3, 4, 'x', 'x', 'x', 'x', 'x', 'x'}));
    EXPECT_TRUE(only.header.done);
    EXPECT_TRUE(queue.empty());

    std::vector<char> empty(3, 'y');
    // With the queue empty, all 3 bytes are unsupplied and the buffer stays as it was.
    EXPECT_EQ(queue.drain(empty.data(), empty.size()), 3u);
    EXPECT_EQ(empty, std::vector<char>(3, 'y'));
    EXPECT_EQ(only.header.bytesRecorded, 4u);
}

TEST(WaveHeaderQueueDrain, HandBack_MarksEveryQueuedHeaderDone_KeepingTheCountPlayed) {
    WaveHeaderQueue queue;
    OwnedHeader partial(8), untouched(8);
    queue.push(partial.header);
    queue.push(untouched.header);
    std::vector<char> output(5);
    queue.drain(output.data(), output.size());

    queue.handBackAll();

    EXPECT_TRUE(partial.header.done);
    EXPECT_EQ(partial.header.bytesRecorded, 5u);
    EXPECT_TRUE(untouched.header.done);
    EXPECT_EQ(untouched.header.bytesRecorded, 0u);
    // After the hand-back no header is left, so the whole request comes back unsupplied and the
    // partial count stays at 5.
    EXPECT_EQ(queue.drain(output.data(), output.size()), output.size());
    EXPECT_EQ(partial.header.bytesRecorded, 5u);
}

TEST(WaveHeaderQueueDrain, RequeueingAPlayedHeader_PlaysItFromItsStartAgain) {
    WaveHeaderQueue queue;
    OwnedHeader header(countingBytes(4, 1));
    queue.push(header.header);
    std::vector<char> output(4);
    queue.drain(output.data(), output.size());
    ASSERT_TRUE(header.header.done);

    // Pushing the played header again clears done, and its bytes play from the first one.
    queue.push(header.header);
    EXPECT_FALSE(header.header.done);
    std::vector<char> again(4);
    EXPECT_EQ(queue.drain(again.data(), again.size()), 0u);
    EXPECT_EQ(again, header.bytes);
    EXPECT_TRUE(header.header.done);
}

// The program thread keeps writing while the device thread plays: the played
// bytes are every header's bytes in order, none lost, none twice.
TEST(WaveHeaderQueueDrain, WritingWhilePlayingOnAnotherThread_PlaysEveryByteInOrder) {
    constexpr std::size_t HeaderCount = 2000;
    constexpr std::uint32_t HeaderLength = 12;
    std::deque<OwnedHeader> headers;
    for (std::size_t h = 0; h < HeaderCount; ++h) {
        std::vector<char> content(HeaderLength);
        for (std::size_t i = 0; i < HeaderLength; ++i)
            content[i] = static_cast<char>((h * HeaderLength + i) % 251);
        headers.emplace_back(std::move(content));
    }

    WaveHeaderQueue queue;
    std::thread producer([&] {
        for (OwnedHeader& owned : headers)
            while (!queue.push(owned.header))
                std::this_thread::yield();
    });

    // The player takes chunks of 7, keeping only what a header supplied.
    const std::size_t total = HeaderCount * HeaderLength;
    std::vector<char> played;
    while (played.size() < total) {
        char chunk[7];
        // Unsupplied bytes sit at the end of the chunk, so the supplied ones are the leading part
        // and only they are kept.
        const std::size_t supplied = sizeof chunk - queue.drain(chunk, sizeof chunk);
        played.insert(played.end(), chunk, chunk + supplied);
    }
    producer.join();

    // Every header byte must have been played once, in order, with none lost and none twice.
    ASSERT_EQ(played.size(), total);
    for (std::size_t i = 0; i < total; ++i)
        ASSERT_EQ(played[i], static_cast<char>(i % 251)) << "byte " << i;
    for (std::size_t h = 0; h < HeaderCount; ++h)
        ASSERT_TRUE(headers[h].header.done) << "header " << h;
}

} // namespace
} // namespace tovrik
