// The ring position record: a fixed 32-byte little-endian layout.
#include "recorder/core/CaptureRing.h"

#include <array>
#include <cstring>

namespace tovrik {
namespace {

// "TVRKRING", the capture file's device and inode (8 bytes each), the newest
// Block and the wrapped flag (4 bytes each). One small write at offset 0,
// which a kill never tears.
constexpr std::array<char, 8> Magic{'T', 'V', 'R', 'K', 'R', 'I', 'N', 'G'};
constexpr std::size_t RecordBytes = 32;
using Record = std::array<std::uint8_t, RecordBytes>;

void Put(Record& record, std::size_t at, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i)
        record[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t Get(const Record& record, std::size_t at, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        value |= std::uint64_t{record[at + i]} << (8 * i);
    return value;
}

} // namespace

void WriteRingPosition(Stream& ring, const RingPosition& position) {
    Record record{};
    std::memcpy(record.data(), Magic.data(), Magic.size());
    Put(record, 8, position.Capture.device, 8);
    Put(record, 16, position.Capture.inode, 8);
    Put(record, 24, position.NewestBlock, 4);
    Put(record, 28, position.Wrapped ? 1 : 0, 4);
    ring.seek(0);
    ring.write(record.data(), record.size());
    ring.sync();
}

std::optional<RingPosition> ReadRingPosition(const std::string& path) {
    Record record{};
    try {
        FileStream ring(path, FileStream::Mode::Read, FileStream::Links::Refuse);
        if (ring.read(record.data(), record.size()) != record.size())
            return std::nullopt;
    } catch (const FileError&) {
        return std::nullopt;
    }
    if (std::memcmp(record.data(), Magic.data(), Magic.size()) != 0 || Get(record, 28, 4) > 1)
        return std::nullopt;
    return RingPosition{{Get(record, 8, 8), Get(record, 16, 8)},
                        static_cast<std::uint32_t>(Get(record, 24, 4)),
                        Get(record, 28, 4) == 1};
}

} // namespace tovrik
