#include "tests/support/AlsaTestConfig.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tovrik::test {

namespace {

constexpr const char* ConfigPathVariable = "ALSA_CONFIG_PATH";
constexpr const char* SystemConfig = "/usr/share/alsa/alsa.conf";

std::string configText(const std::string& infile) {
    return std::string("<") + SystemConfig + ">\n" +
           "pcm.!default {\n"
           "    type asym\n"
           "    capture.pcm {\n"
           "        type file\n"
           "        slave.pcm { type null }\n"
           "        file \"/dev/null\"\n"
           "        infile " +
           infile +
           "\n"
           "        format \"raw\"\n"
           "    }\n"
           "    playback.pcm { type null }\n"
           "}\n";
}

} // namespace

AlsaTestConfig::AlsaTestConfig(const std::filesystem::path& captureFile)
    : AlsaTestConfig(InfileValue{"\"" + std::filesystem::absolute(captureFile).string() + "\""}) {}

AlsaTestConfig::AlsaTestConfig(InputDescriptor input)
    : AlsaTestConfig(InfileValue{std::to_string(input.descriptor)}) {}

AlsaTestConfig::AlsaTestConfig(InfileValue infile) : configFile_(folder_ / "asound.conf") {
    std::ofstream out(configFile_);
    out << configText(infile.text);
    if (!out.flush())
        throw std::runtime_error("cannot write " + configFile_.string());
    if (const char* previous = std::getenv(ConfigPathVariable))
        previousConfigPath_ = previous;
    setenv(ConfigPathVariable, configFile_.c_str(), 1);
}

AlsaTestConfig::~AlsaTestConfig() {
    if (previousConfigPath_)
        setenv(ConfigPathVariable, previousConfigPath_->c_str(), 1);
    else
        unsetenv(ConfigPathVariable);
}

} // namespace tovrik::test
