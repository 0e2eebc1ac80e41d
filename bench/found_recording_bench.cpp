// Loading a found recording ("test") with no peak cache: the scan that reads
// the whole file and builds the per-Block extremes, with the progress call
// the recorder's dialog makes (messages run), for one and ten hours of 44100
// Hz 16-bit stereo. run.sh times cat of the same files in the same run.
// The file is read into the page cache before the load (warm), unless
// $TOVRIK_FOUND_COLD is set: run.sh then drops the page cache before each
// run of the load and of cat.
//
// The inputs lie in $TOVRIK_FOUND_DIR when it is set (run.sh sets it): one
// hour (635 MB) and ten hours (6.35 GB, the hour ten times).
#include "BenchFolder.h"

#include "recorder/capture/FoundRecording.h"
#include "recorder/core/FileStream.h"
#include "recorder/core/global.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tovrik {
namespace {

constexpr std::uint32_t HourBlocks = 36000;

std::uintmax_t BytesOf(std::uint32_t blocks) {
    return std::uintmax_t{blocks} * BlockBytes;
}

// A slow sweep of levels over every frame, so that every Block has its own
// extremes.
std::vector<std::uint8_t> MakeHour() {
    std::vector<std::uint8_t> bytes(BytesOf(HourBlocks));
    std::uint32_t state = 2463534242u;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const auto value = static_cast<std::int16_t>((state >> 16) % (1 + (i >> 14) % 32768));
        bytes[i] = static_cast<std::uint8_t>(value & 0xFF);
        bytes[i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8);
    }
    return bytes;
}

// Writes the input of `hours` hours unless a file of its size is there.
std::string EnsureInput(const BenchFolder& folder, int hours) {
    const std::string name = "found_" + std::to_string(hours) + "h.raw";
    const std::string path = folder / name.c_str();
    std::error_code error;
    if (std::filesystem::file_size(path, error) == BytesOf(HourBlocks) * hours && !error)
        return path;
    const std::vector<std::uint8_t> hour = MakeHour();
    FileStream file(path, FileStream::Mode::Create);
    for (int h = 0; h < hours; ++h)
        file.write(hour.data(), hour.size());
    return path;
}

void ReadOnce(const std::string& path) {
    FileStream file(path, FileStream::Mode::Read);
    std::vector<std::uint8_t> chunk(std::size_t{1} << 20);
    while (file.read(chunk.data(), chunk.size()) == chunk.size()) {
    }
}

void BM_LoadFoundRecording(benchmark::State& run) {
    const int hours = static_cast<int>(run.range(0));
    BenchFolder folder("TOVRIK_FOUND_DIR", "tovrik_found_");
    SharedState state;
    state.TestFileName = EnsureInput(folder, hours);
    state.SpvFileName = folder / "found_bench.spv";
    if (std::getenv("TOVRIK_FOUND_COLD") == nullptr)
        ReadOnce(state.TestFileName); // warm: the page cache holds it, as for cat
    for (auto _ : run) {
        run.PauseTiming();
        std::filesystem::remove(state.SpvFileName);
        FoundRecording found(state);
        run.ResumeTiming();
        // What the recorder's dialog does at each progress call.
        found.Load([] { QCoreApplication::processEvents(); });
        benchmark::DoNotOptimize(state.BlockPeakTables.data());
    }
    std::filesystem::remove(state.SpvFileName);
    run.SetBytesProcessed(static_cast<std::int64_t>(run.iterations()) *
                          static_cast<std::int64_t>(BytesOf(HourBlocks) * hours));
}
BENCHMARK(BM_LoadFoundRecording)
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);

} // namespace
} // namespace tovrik
