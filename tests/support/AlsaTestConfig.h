// An ALSA configuration generated for one test process, so that the real
// PortAudio layers run without sound hardware. Used by the platform, capture
// and board tests.
#pragma once

#include "tests/support/TempDir.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tovrik::test {

// Points ALSA, for this process, at a generated configuration whose default
// device captures from a raw file (or an open descriptor) and plays into
// nothing, so that the real PortAudio layers run without sound hardware.
//
// Mechanism: alsa-lib reads its top configuration file from $ALSA_CONFIG_PATH
// instead of /usr/share/alsa/alsa.conf, and re-reads it whenever that list of
// files changes; PortAudio's ALSA host builds its device list from it at each
// Pa_Initialize. The generated file stands alone: the system's alsa.conf
// would load /etc/alsa/conf.d, where a sound server's ALSA plugin
// (pipewire-alsa, pulseaudio's) redefines the default device after ours. The
// plugins used here are built into alsa-lib and need no definition. The
// default device is an asym one:
//   capture:  `type file` over a `null` slave with `infile` = the raw file
//             or the descriptor number (`file` /dev/null is required by the
//             plugin even for capture);
//   playback: `type null`.
// The capture file must be stereo S16_LE at 44100 Hz, headerless. The device
// delivers its first frame first, without any leading offset. It is not paced
// by a clock: the null slave is always ready, so the file is read as fast as
// the consumer takes it. Past the end of the file the device keeps running but
// delivers stale data, so make the file longer than what a test captures.
// A descriptor is read the same way, one read() per period, a short read
// leaving stale frames; ALSA never closes it. PacedRawSource gives one that
// is paced like a real device.
// The null slave also offers an enormous buffer, which the file plugin
// allocates whenever a format is probed with the buffer size left open
// (Pa_IsFormatSupported): harmless in a normal build, but each probe costs
// seconds under AddressSanitizer. No plugin that runs without a card bounds
// it: buffer and period settings belong to dmix, dsnoop and dshare (which need
// a card) and to share (which corrupts the heap over null in alsa-lib 1.2.8).
//
// For the output layers the playback side can instead record what is played:
// `type file` over a `null` slave writes every frame handed to the device to
// a raw file (the capture side is then a plain `null` device). It is written
// as the device takes frames, unpaced, and complete once the stream is
// closed. Or the default device can have no playback side at all.
//
// It also points libpulse at a sound server that does not exist, so the
// default device is named "default" whatever runs on the machine.
//
// Construct it before the code under test initialises PortAudio; the previous
// ALSA_CONFIG_PATH and PULSE_SERVER come back when the object goes.
class AlsaTestConfig {
public:
    // An open descriptor to capture from; it must stay open while the
    // configuration is used.
    struct InputDescriptor {
        int descriptor;
    };
    // The raw file that receives the frames played.
    struct PlaybackFile {
        std::filesystem::path file;
    };
    struct NoPlayback {};
    // The default device cannot capture (it only plays into nothing), while
    // another device, "spare", captures from the raw file: what PortAudio
    // would quietly fall back to.
    struct BrokenDefaultCapture {
        std::filesystem::path spareCaptureFile;
    };

    explicit AlsaTestConfig(const std::filesystem::path& captureFile);
    explicit AlsaTestConfig(InputDescriptor input);
    explicit AlsaTestConfig(PlaybackFile playback);
    explicit AlsaTestConfig(NoPlayback);
    explicit AlsaTestConfig(BrokenDefaultCapture broken);
    ~AlsaTestConfig();
    AlsaTestConfig(const AlsaTestConfig&) = delete;
    AlsaTestConfig& operator=(const AlsaTestConfig&) = delete;

    const std::filesystem::path& configFile() const { return configFile_; }

private:
    // The default device's two sides as the configuration writes them.
    struct DeviceSides {
        std::string capture;
        std::string playback;
        // Definitions of further devices, written after the default one.
        std::string others;
    };
    explicit AlsaTestConfig(const DeviceSides& sides);

    TempDir folder_;
    std::filesystem::path configFile_;
    std::optional<std::string> previousConfigPath_;
    std::optional<std::string> previousPulseServer_;
};

} // namespace tovrik::test
