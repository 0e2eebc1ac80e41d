// Jinglepad's press to first sound: the time from the open and play commands
// to the first frames the player hands to the output device, for a 5-second
// and a 10-minute MP3. A player that decodes as it plays takes the same time
// for both; run.sh reports their ratio.
//
// The MP3 files are made at the first run with sox and lame (a 440 Hz tone,
// 44100 Hz stereo, lame's default 128 kbit/s) in $TOVRIK_BOARD_DIR when it is
// set, else in a fresh temporary folder; see BenchFolder. The output is ALSA's
// null device, which takes frames as fast as they come, so that no sound card
// is needed and no device clock is part of the time.
#include "BenchFolder.h"

#include "board/Mcidevice.h"
#include "board/MediaCommands.h"
#include "board/PortAudioMediaPlayer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const BenchFolder& Folder() {
    static const BenchFolder folder("TOVRIK_BOARD_DIR", "board_bench");
    return folder;
}

// The tone file of the given length, made unless it is there already.
std::string EnsureMp3(long seconds) {
    const std::string name = "tone_" + std::to_string(seconds) + "s";
    const std::string mp3 = Folder() / (name + ".mp3").c_str();
    if (fs::exists(mp3))
        return mp3;
    const std::string wav = Folder() / (name + ".wav").c_str();
    const std::string command = "sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth " +
                                std::to_string(seconds) + " sine 440 vol 0.5 && lame --quiet '" +
                                wav + "' '" + mp3 + "'";
    const int status = std::system(command.c_str());
    fs::remove(wav);
    if (status != 0)
        throw std::runtime_error("cannot make " + mp3 + " with sox and lame");
    return mp3;
}

// Makes ALSA's default playback device the null device for this process,
// through a configuration of its own: the system's would load /etc/alsa/conf.d,
// where a sound server's ALSA plugin redefines the default device.
void UseNullPlayback() {
    const std::string config = Folder() / "asound.conf";
    std::ofstream out(config);
    out << "pcm.!default { type asym playback.pcm { type null } capture.pcm { type null } }\n";
    if (!out.flush())
        throw std::runtime_error("cannot write " + config);
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
}

void BM_PressToFirstFrames(benchmark::State& state) {
    const std::string path = EnsureMp3(state.range(0));
    UseNullPlayback();
    std::atomic<bool> firstFrames{false};
    PortAudioMediaPlayer player(
        [&](std::span<const std::int16_t>) { firstFrames.store(true, std::memory_order_release); });
    MediaCommandInterpreter commands(player);
    Mcidevice mci(commands);

    for (auto _ : state) {
        firstFrames.store(false);
        const auto start = Clock::now();
        mci.MciOpenAndPlay(path, 100);
        if (!player.isOpen()) {
            state.SkipWithError("the player cannot open the file");
            break;
        }
        const auto deadline = start + std::chrono::seconds(30);
        while (!firstFrames.load(std::memory_order_acquire) && Clock::now() < deadline)
            std::this_thread::yield();
        const auto stop = Clock::now();
        if (!firstFrames.load()) {
            state.SkipWithError("no frames reached the output within 30 s");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        mci.MciClose();
    }
}
BENCHMARK(BM_PressToFirstFrames)
    ->Arg(5)
    ->Arg(600)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tovrik
