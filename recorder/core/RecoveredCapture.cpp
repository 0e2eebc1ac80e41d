// Keeping a leftover capture file under a timestamped name in the work folder.
#include "recorder/core/RecoveredCapture.h"

#include "recorder/core/CaptureRing.h"
#include "recorder/core/WorkFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrik {
namespace {

namespace fs = std::filesystem;

// More files of one minute than anyone makes; the search ends somewhere.
constexpr int MaxAttempts = 1000;

// Renames from to to unless to exists; false with errno EEXIST when it does.
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: a hard link fails on an
    // existing name just as well.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

// Copies `bytes` of source from its position to target's: by the kernel
// where it can, the rest read and written.
void CopyBytes(Stream& source, Stream& target, std::int64_t bytes, const std::string& sourceName) {
    constexpr std::size_t Piece = 1 << 20;
    std::vector<std::uint8_t> buffer;
    while (bytes > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(bytes, Piece));
        std::size_t moved = target.copyFrom(source, want);
        if (moved == 0) {
            buffer.resize(Piece);
            moved = source.read(buffer.data(), want);
            if (moved == 0)
                throw FileError("Read error in \"" + sourceName + "\": the file ended early");
            target.write(buffer.data(), moved);
        }
        bytes -= static_cast<std::int64_t>(moved);
    }
}

// The spans of the capture file in the order it was recorded, from its ring
// record; the file as it lies when it has none of its own or had not wrapped.
std::vector<CaptureSpan> RecordedOrder(const std::string& ringPath, const struct stat& capture) {
    const std::uint32_t blocks = BlocksInBytes(static_cast<std::int64_t>(capture.st_size));
    const std::optional<RingPosition> ring = ReadRingPosition(ringPath);
    const FileIdentity identity{static_cast<std::uint64_t>(capture.st_dev),
                                static_cast<std::uint64_t>(capture.st_ino)};
    if (!ring || ring->Capture != identity || !ring->Wrapped)
        return {{1, blocks}};
    return CaptureOrder(blocks, true, std::min(ring->NewestBlock, blocks));
}

std::string CannotKeep(const std::string& capture, const std::string& why) {
    return "Cannot keep the recording \"" + capture + "\": " + why;
}

} // namespace

std::string CopyToKeptFile(Stream& source, const std::vector<CaptureSpan>& spans,
                           const std::string& folder, std::time_t modified) {
    for (int attempt = 1; attempt <= MaxAttempts; ++attempt) {
        const std::string kept =
            (fs::path(folder) / RecoveredFileTitle(modified, attempt)).string();
        if (IdentityOfName(kept))
            continue;
        std::unique_ptr<FileStream> target;
        try {
            target = std::make_unique<FileStream>(kept, FileStream::Mode::CreateNew,
                                                  FileStream::Links::Refuse);
        } catch (const FileError&) {
            // Taken meanwhile: the next name. Otherwise the folder refuses.
            if (IdentityOfName(kept))
                continue;
            throw;
        }
        try {
            for (const CaptureSpan& span : spans) {
                source.seek(std::int64_t{span.FirstBlock - 1} * BlockBytes);
                CopyBytes(source, *target, std::int64_t{span.Blocks} * BlockBytes, kept);
            }
            target->sync();
        } catch (const FileError&) {
            target.reset();
            ::unlink(kept.c_str());
            throw;
        }
        return kept;
    }
    throw FileError("Cannot keep the recording in \"" + folder + "\": no free name");
}

KeptCapture KeepHeldCapture(Stream& capture, const std::vector<CaptureSpan>& spans,
                            const std::string& folder, std::time_t modified) {
    const bool asItLies = spans.size() == 1 && spans[0].FirstBlock == 1;
    for (int attempt = 1; asItLies && attempt <= MaxAttempts; ++attempt) {
        const std::string kept =
            (fs::path(folder) / RecoveredFileTitle(modified, attempt)).string();
        if (capture.linkTo(kept))
            return {kept, {}};
        if (errno != EEXIST)
            break;
    }
    try {
        return {CopyToKeptFile(capture, spans, folder, modified), {}, true};
    } catch (const FileError& error) {
        return {{}, error.what()};
    }
}

std::string RecoveredFileTitle(std::time_t modified, int attempt) {
    std::tm local{};
    localtime_r(&modified, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M", &local);
    std::string title = std::string("Tovrik-") + stamp;
    if (attempt > 1)
        title += "-" + std::to_string(attempt);
    return title + ".raw";
}

KeptCapture KeepCaptureFile(const SharedState& state) {
    const std::string capture = (fs::path(state.WorkFolder) / CaptureFileTitle).string();
    struct stat info {};
    // Only a regular file of our own can be a recording; a link is not followed.
    if (::lstat(capture.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        BlocksInBytes(static_cast<std::int64_t>(info.st_size)) == 0)
        return {};

    const std::vector<CaptureSpan> order =
        RecordedOrder((fs::path(state.WorkFolder) / RingFileTitle).string(), info);
    if (order.size() > 1 && order[0].Blocks > 0 && order[1].Blocks > 0) {
        try {
            FileStream source(capture, FileStream::Mode::Read, FileStream::Links::Refuse);
            const std::string kept = CopyToKeptFile(source, order, state.WorkFolder, info.st_mtime);
            ::unlink(capture.c_str());
            return {kept, {}, true};
        } catch (const FileError& error) {
            return {{}, CannotKeep(capture, error.what())};
        }
    }

    for (int attempt = 1; attempt <= MaxAttempts; ++attempt) {
        const std::string kept =
            (fs::path(state.WorkFolder) / RecoveredFileTitle(info.st_mtime, attempt)).string();
        if (RenameWithoutReplacing(capture, kept))
            return {kept, {}};
        if (errno != EEXIST)
            return {{}, CannotKeep(capture, std::strerror(errno))};
    }
    return {{}, CannotKeep(capture, "no free name")};
}

KeptCapture TidyWorkFolderAtStart(const SharedState& state) {
    KeptCapture kept = KeepCaptureFile(state);
    for (const char* title : {EditFileTitle, ClipFileTitle, CaptureFileTitle, RingFileTitle}) {
        // A capture file that could not be kept is never deleted, nor the
        // record of its ring.
        if ((title == CaptureFileTitle || title == RingFileTitle) && !kept.Error.empty())
            continue;
        std::error_code ignored; // a file that cannot be deleted is left, unreported
        fs::remove(fs::path(state.WorkFolder) / title, ignored);
    }
    return kept;
}

} // namespace tovrik
