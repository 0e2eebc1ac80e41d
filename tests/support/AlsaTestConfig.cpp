/*
 * Writes an ALSA configuration into a temporary folder and points this process at it. Each public
 * constructor turns its argument into the text of the default device's capture and playback sides,
 * plus any further device definitions, and hands them to the private DeviceSides constructor. That
 * constructor writes the file, saves the current ALSA_CONFIG_PATH and PULSE_SERVER, and replaces
 * them. The destructor puts the saved values back or unsets them. folder_ is declared before
 * configFile_, so the folder exists when the file path is built from it.
 */
#include "tests/support/AlsaTestConfig.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tovrik::test {

namespace {

constexpr const char* ConfigPathVariable = "ALSA_CONFIG_PATH";
constexpr const char* PulseServerVariable = "PULSE_SERVER";

std::string quoted(const std::filesystem::path& path) {
    // The path is made absolute so that ALSA finds the file whatever the working directory is when
    // it reads the configuration.
    return "\"" + std::filesystem::absolute(path).string() + "\"";
}

// A capture side reading infile: a quoted path or a descriptor number.
std::string fileCapture(const std::string& infile) {
    // infile is inserted as given, so callers pass a path already quoted and a descriptor number
    // bare. Descriptor 5, for example, becomes "infile 5".
    return "capture.pcm {\n"
           "        type file\n"
           "        slave.pcm { type null }\n"
           "        file \"/dev/null\"\n"
           "        infile " +
           infile +
           "\n"
           "        format \"raw\"\n"
           "    }";
}

constexpr const char* NullCapture = "capture.pcm { type null }";
constexpr const char* NullPlayback = "playback.pcm { type null }";

std::string filePlayback(const std::filesystem::path& file) {
    return "playback.pcm {\n"
           "        type file\n"
           "        slave.pcm { type null }\n"
           "        file " +
           quoted(file) +
           "\n"
           "        format \"raw\"\n"
           "    }";
}

} // namespace

AlsaTestConfig::AlsaTestConfig(const std::filesystem::path& captureFile)
    : AlsaTestConfig(DeviceSides{fileCapture(quoted(captureFile)), NullPlayback, ""}) {}

AlsaTestConfig::AlsaTestConfig(InputDescriptor input)
    : AlsaTestConfig(DeviceSides{fileCapture(std::to_string(input.descriptor)), NullPlayback, ""}) {
}

AlsaTestConfig::AlsaTestConfig(PlaybackFile playback)
    : AlsaTestConfig(DeviceSides{NullCapture, filePlayback(playback.file), ""}) {}

// An empty playback string writes no playback line, so the asym default device has a capture side
// only.
AlsaTestConfig::AlsaTestConfig(NoPlayback) : AlsaTestConfig(DeviceSides{NullCapture, "", ""}) {}

// The capture side is left empty, so the default device has no capture. The spare device goes into
// others, which is written after the default device.
AlsaTestConfig::AlsaTestConfig(BrokenDefaultCapture broken)
    : AlsaTestConfig(DeviceSides{"", NullPlayback,
                                 "pcm.spare {\n"
                                 "    type file\n"
                                 "    slave.pcm { type null }\n"
                                 "    file \"/dev/null\"\n"
                                 "    infile " +
                                     quoted(broken.spareCaptureFile) +
                                     "\n"
                                     "    format \"raw\"\n"
                                     "}\n"}) {}

AlsaTestConfig::AlsaTestConfig(const DeviceSides& sides) : configFile_(folder_ / "asound.conf") {
    std::ofstream out(configFile_);
    out << "pcm.!default {\n"
        << "    type asym\n";
    // A side given as an empty string is left out of the asym block entirely.
    if (!sides.capture.empty())
        out << "    " << sides.capture << "\n";
    if (!sides.playback.empty())
        out << "    " << sides.playback << "\n";
    out << "}\n" << sides.others;
    // flush reports the stream's state, so a file that could not be opened also reaches this
    // throw.
    if (!out.flush())
        throw std::runtime_error("cannot write " + configFile_.string());
    // The text getenv returns is copied before setenv runs, because setenv may change the storage
    // it points to.
    if (const char* previous = std::getenv(ConfigPathVariable))
        previousConfigPath_ = previous;
    setenv(ConfigPathVariable, configFile_.c_str(), 1);
    if (const char* previous = std::getenv(PulseServerVariable))
        previousPulseServer_ = previous;
    // The server address is a socket path inside the temporary folder that this code never
    // creates.
    setenv(PulseServerVariable, ("unix:" + (folder_ / "no-sound-server").string()).c_str(), 1);
}

// Each variable gets back the value saved at construction, or is unset if it had none then.
AlsaTestConfig::~AlsaTestConfig() {
    if (previousConfigPath_)
        setenv(ConfigPathVariable, previousConfigPath_->c_str(), 1);
    else
        unsetenv(ConfigPathVariable);
    if (previousPulseServer_)
        setenv(PulseServerVariable, previousPulseServer_->c_str(), 1);
    else
        unsetenv(PulseServerVariable);
}

} // namespace tovrik::test
