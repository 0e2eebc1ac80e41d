// A private PipeWire for one test, and the sources that play into it.
#include "tests/support/PipeWireSession.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tovrik::test {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
// Bounds every WaitFor in this file: the session bus, PipeWire's socket, the default sink and a
// source's FIFO. At 20 ms a try that is about a thousand checks.
constexpr auto StartTimeout = std::chrono::seconds(20);
// Two 16-bit samples per frame, so one batch is 4096 bytes, written as the FIFO makes room.
constexpr std::uint32_t FramesPerWrite = 1024;

// The Debian package that holds the route's ALSA plugin.
const char* PackageOf(AlsaRoute route) {
    return route == AlsaRoute::PipeWirePlugin ? "pipewire-alsa" : "libasound2-plugins";
}

// Takes the first entry of TOVRIK_TEST_PACKAGES, in directory order, whose name starts with
// "<package>_" and ends in .deb. A missing or unreadable folder sets the error code and yields
// nothing rather than throwing.
std::optional<fs::path> Package(AlsaRoute route) {
    const std::string prefix = std::string(PackageOf(route)) + "_";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(TOVRIK_TEST_PACKAGES, error))
        if (entry.path().filename().string().starts_with(prefix) &&
            entry.path().extension() == ".deb")
            return entry.path();
    return std::nullopt;
}

// The folder in an unpacked package that holds the plugin file.
fs::path FolderHolding(const fs::path& tree, const std::string& file) {
    // Searches the whole unpacked tree by file name, so the plugin's folder need not be known in
    // advance. The first file found wins, and a package without it throws.
    for (const auto& entry : fs::recursive_directory_iterator(tree))
        if (entry.path().filename() == file)
            return entry.path().parent_path();
    throw std::runtime_error("the package has no " + file);
}

// Looks for an executable of that name in each PATH folder, as the shell would. Empty entries are
// skipped, and an unset PATH finds nothing.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((fs::path(folder) / program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// A word of a shell command line.
std::string ShellWord(const std::string& text) {
    // Inside single quotes the shell takes every character literally. A quote in the text closes
    // the word, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
    std::string word = "'";
    for (const char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// Runs a command line; its output, or nothing when it failed.
std::optional<std::string> Run(const std::vector<std::string>& arguments) {
    std::string command;
    for (const std::string& argument : arguments)
        command += ShellWord(argument) + " ";
    // Standard error joins the output, so a command's messages stay out of the test's own output.
    command += "2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char chunk[4096];
    // Reads to the end of the stream, so this blocks until the command closes its output.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        output.append(chunk, n);
    // Any nonzero wait status, including the shell failing to find the program, counts as failure,
    // and the output is dropped.
    if (pclose(pipe) != 0)
        return std::nullopt;
    return output;
}

// A server listens on the socket (a stale one of a killed server does not).
bool Listening(const fs::path& socketPath) {
    // A fresh socket for each check. address{} zeroes the path, and the copy leaves its last byte
    // as the terminator.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// Checks first and only then compares the deadline, so the condition runs at least once and its
// side effects may repeat on each try.
template <typename Condition> bool WaitFor(Condition condition) {
    const auto deadline = Clock::now() + StartTimeout;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        usleep(20000);
    }
    return true;
}

} // namespace

// Keeps a source's FIFO full of the counting signal. The FIFO is opened for
// reading too, so that it never has no reader (a write would raise SIGPIPE
// once the server is killed) and a full FIFO only makes the write wait.
struct PipeWireSession::Feeder {
    // Fd and Stop are declared before Thread, so both are initialised before the thread starts
    // reading them.
    Feeder(int fd, std::uint32_t first) : Fd(fd), Thread([this, first] { feed(first); }) {}
    ~Feeder() {
        // feed sees Stop within one 20 ms poll. Fd is closed only after the join, because the
        // thread writes to it until then.
        Stop = true;
        Thread.join();
        close(Fd);
    }

    void feed(std::uint32_t frame) {
        std::vector<std::uint16_t> samples(FramesPerWrite * 2);
        std::size_t pending = 0; // bytes of samples not written yet
        while (!Stop) {
            // A new batch is made only once the last one is fully written, so a partial write
            // neither skips nor repeats frames.
            if (pending == 0) {
                for (std::uint32_t i = 0; i < FramesPerWrite; ++i, ++frame) {
                    samples[2 * i] = static_cast<std::uint16_t>(frame);
                    // Frame 70000 (0x11170) gives left 0x1170 and right 1. The count runs on from
                    // first and wraps at 2^32.
                    samples[2 * i + 1] = static_cast<std::uint16_t>(frame >> 16);
                }
                pending = samples.size() * sizeof samples[0];
            }
            pollfd writable{Fd, POLLOUT, 0};
            // A full FIFO or an error only loops back, and the 20 ms limit keeps Stop checked
            // promptly.
            if (poll(&writable, 1, 20) <= 0)
                continue;
            const auto* bytes = reinterpret_cast<const char*>(samples.data());
            // The offset is the bytes already written: the batch size minus pending. The
            // descriptor is non-blocking, so a write may be partial or fail, and a failure leaves
            // pending unchanged for the next try.
            const ssize_t written =
                write(Fd, bytes + samples.size() * sizeof samples[0] - pending, pending);
            if (written > 0)
                pending -= static_cast<std::size_t>(written);
        }
    }

    int Fd;
    std::atomic<bool> Stop{false};
    std::thread Thread;
};

std::optional<std::string> PipeWireSession::Unavailable(AlsaRoute route) {
    // Programs are checked in this order and the first missing one is reported. The route's
    // package is checked only after all of them are found.
    for (const char* program :
         {"pipewire", "wireplumber", "pipewire-pulse", "pactl", "dbus-daemon", "dpkg"})
        if (!OnPath(program))
            return std::string(program) + " is not installed (scripts/install-deps.sh --test)";
    if (!Package(route))
        return std::string("no ") + PackageOf(route) + " package in " + TOVRIK_TEST_PACKAGES +
               " (scripts/install-deps.sh --test)";
    return std::nullopt;
}

// runtime_ may use folder_ here because folder_ is declared first and is already made.
PipeWireSession::PipeWireSession(AlsaRoute route) : runtime_(folder_ / "runtime") {
    fs::create_directories(runtime_);
    // The XDG base directory rules want the runtime folder accessible to its owner alone.
    fs::permissions(runtime_, fs::perms::owner_all);
    const fs::path config = folder_ / "config";
    fs::create_directories(config / "pipewire" / "pipewire.conf.d");
    // A drop-in for pipewire.conf that allows 44100 Hz as the only rate, the rate the pipe sources
    // of addSource declare.
    std::ofstream(config / "pipewire" / "pipewire.conf.d" / "rate.conf")
        << "context.properties = {\n"
           "    default.clock.rate = 44100\n"
           "    default.clock.allowed-rates = [ 44100 ]\n"
           "}\n";

    const fs::path alsaConfig = writeAlsaConfig(route);

    const std::map<std::string, std::string> variables = {
        {"XDG_RUNTIME_DIR", runtime_.string()},
        {"XDG_CONFIG_HOME", config.string()},
        {"XDG_STATE_HOME", (folder_ / "state").string()},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime_ / "bus").string()},
        {"PULSE_SERVER", "unix:" + (runtime_ / "pulse" / "native").string()},
        {"ALSA_CONFIG_PATH", alsaConfig.string()},
    };
    // Each old value, or the fact that the variable was unset, is saved before it is overwritten,
    // so the destructor can restore it. The servers spawned below inherit the new values.
    for (const auto& [name, value] : variables) {
        const char* previous = std::getenv(name.c_str());
        previousVariables_[name] = previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv(name.c_str(), value.c_str(), 1);
    }
    // The bus is pushed first, so it stays at index 0, which kill() relies on to leave it running.
    processes_.push_back(spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                "--address=unix:path=" + (runtime_ / "bus").string()},
                               "dbus.log"));
    // The bus counts as up once its socket file exists.
    if (!WaitFor([&] { return fs::exists(runtime_ / "bus"); }))
        throw std::runtime_error("the session bus did not start");
    start();
}

fs::path PipeWireSession::writeAlsaConfig(AlsaRoute route) {
    const fs::path tree = folder_ / PackageOf(route);
    const std::optional<fs::path> package = Package(route);
    // dpkg -x only unpacks the package's files into the session's folder, without installing it.
    if (!package || !Run({"dpkg", "-x", package->string(), tree.string()}))
        throw std::runtime_error(std::string("cannot unpack the package ") + PackageOf(route));
    const std::string type = route == AlsaRoute::PipeWirePlugin ? "pipewire" : "pulse";
    const std::string pcmPlugin = "libasound_module_pcm_" + type + ".so";
    const fs::path modules = FolderHolding(tree, pcmPlugin);
    // ALSA unloads the plugin with each device it closed, and the leak
    // checker cannot name a module that is gone: held here, the plugin's own
    // leaks are named and suppressed (tests/lsan.supp).
    if (!dlopen((modules / pcmPlugin).c_str(), RTLD_NOW | RTLD_NODELETE))
        throw std::runtime_error("cannot load " + pcmPlugin);

    const fs::path config = folder_ / "asound.conf";
    std::ofstream out(config);
    // Names each plugin type's library by absolute path, so ALSA loads it from the unpacked tree.
    // For PulsePlugin this gives pcm_type.pulse and ctl_type.pulse. The ctl library is expected
    // beside the pcm one.
    out << "pcm_type." << type << " { lib \"" << (modules / pcmPlugin).string() << "\" }\n"
        << "ctl_type." << type << " { lib \""
        << (modules / ("libasound_module_ctl_" + type + ".so")).string() << "\" }\n";
    if (route == AlsaRoute::PipeWirePlugin) {
        // What installing pipewire-alsa adds to ALSA's configuration.
        const fs::path definitions = tree / "usr/share/alsa/alsa.conf.d";
        // Lines in angle brackets include those files of the package's own ALSA configuration.
        out << "<" << (definitions / "50-pipewire.conf").string() << ">\n"
            << "<" << (definitions / "99-pipewire-default.conf").string() << ">\n";
    } else {
        // What installing pulseaudio adds: the default device is the plugin's.
        out << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
    }
    // flush fails if any earlier write failed, so the path is returned only for a complete file.
    if (!out.flush())
        throw std::runtime_error("cannot write " + config.string());
    return config;
}

PipeWireSession::~PipeWireSession() {
    // Feeders stop first, and then the processes stop newest first (the Pulse server, WirePlumber,
    // PipeWire, the bus). Each is reaped before the environment is restored.
    stopFeeders();
    for (auto process = processes_.rbegin(); process != processes_.rend(); ++process) {
        ::kill(*process, SIGTERM);
        waitpid(*process, nullptr, 0);
    }
    for (const auto& [name, value] : previousVariables_)
        value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
}

void PipeWireSession::start() {
    // The run number names this run's logs and FIFOs, so a second start writes pipewire-2.log and
    // keeps pipewire-1.log.
    ++starts_;
    const std::string run = std::to_string(starts_);
    processes_.push_back(spawn({"pipewire"}, "pipewire-" + run + ".log"));
    // Its clients give up when it is not there yet.
    if (!WaitFor([&] { return Listening(runtime_ / "pipewire-0"); }))
        throw std::runtime_error("PipeWire did not start");
    // Both start only once PipeWire accepts connections.
    processes_.push_back(spawn({"wireplumber"}, "wireplumber-" + run + ".log"));
    processes_.push_back(spawn({"pipewire-pulse"}, "pipewire-pulse-" + run + ".log"));
    // WirePlumber has chosen the default sink once the Pulse server names it.
    const bool ready = WaitFor([&] {
        const std::optional<std::string> sink = Run({"pactl", "get-default-sink"});
        // Run yields nothing while pactl fails, for example before the Pulse server listens, and
        // that counts as not ready. So does empty output or output holding @DEFAULT.
        return sink && !sink->empty() && sink->find("@DEFAULT") == std::string::npos;
    });
    if (!ready) {
        // The folder goes with the session: the logs go into the message.
        std::string logs;
        // Only the logs of this run are read.
        for (const char* program : {"pipewire", "wireplumber", "pipewire-pulse"}) {
            std::ifstream in(folder_ / (std::string(program) + "-" + run + ".log"));
            logs += std::string("\n--- ") + program + ":\n" +
                    std::string(std::istreambuf_iterator<char>(in), {});
        }
        throw std::runtime_error("PipeWire did not start" + logs);
    }
}

void PipeWireSession::kill() {
    // Feeders stop first, since their sources go with the server.
    stopFeeders();
    // The session bus stays, as the desktop's would.
    while (processes_.size() > 1) {
        ::kill(processes_.back(), SIGKILL);
        waitpid(processes_.back(), nullptr, 0);
        processes_.pop_back();
    }
}

void PipeWireSession::addSource(const std::string& name, const std::string& description,
                                std::uint32_t first) {
    // The run number keeps a source made after a restart off the FIFO path of a killed server:
    // source mic in the second run uses mic-2.fifo.
    const fs::path fifo = folder_ / (name + "-" + std::to_string(starts_) + ".fifo");
    // ShellWord passes the whole properties argument to pactl as one word, with its inner quotes
    // unchanged. Format, rate and channels match what Feeder writes.
    pactl({"load-module", "module-pipe-source", "source_name=" + name, "file=" + fifo.string(),
           "format=s16le", "rate=44100", "channels=2",
           "source_properties='device.description=\"" + description + "\"'"});
    int fd = -1;
    // Open fails until the module has made the FIFO, so this retries. O_RDWR keeps a reader on the
    // FIFO, and on Linux it does not block waiting for one. O_NONBLOCK lets Feeder's writes return
    // instead of waiting.
    if (!WaitFor([&] { return (fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK)) >= 0; }))
        throw std::runtime_error("the source's FIFO did not appear");
    // From here the Feeder owns fd and closes it.
    feeders_.push_back(std::make_unique<Feeder>(fd, first));
}

void PipeWireSession::setDefaultSource(const std::string& name) {
    pactl({"set-default-source", name});
}

std::vector<std::map<std::string, std::string>> PipeWireSession::captureStreams() {
    return streams("source-outputs", "Source Output #");
}

std::vector<std::map<std::string, std::string>> PipeWireSession::playbackStreams() {
    return streams("sink-inputs", "Sink Input #");
}

std::vector<std::map<std::string, std::string>>
PipeWireSession::streams(const std::string& kind, const std::string& heading) {
    std::vector<std::map<std::string, std::string>> streams;
    std::stringstream lines(pactl({"list", kind}));
    // Lines before the first heading are ignored, and a key seen twice in one stream keeps its
    // last value.
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(heading)) {
            streams.emplace_back();
            continue;
        }
        // A property: <tabs>key = "value"
        const std::size_t equals = line.find(" = \"");
        if (streams.empty() || equals == std::string::npos || !line.ends_with('"'))
            continue;
        const std::size_t key = line.find_first_not_of('\t');
        streams.back()[line.substr(key, equals - key)] =
            line.substr(equals + 4, line.size() - equals - 5);
    }
    return streams;
}

void PipeWireSession::stopFeeders() {
    // Destroying each Feeder stops and joins its thread and closes its FIFO.
    feeders_.clear();
}

std::string PipeWireSession::pactl(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"pactl"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::optional<std::string> output = Run(command);
    if (!output)
        throw std::runtime_error("pactl " + arguments.front() + " failed");
    return *output;
}

pid_t PipeWireSession::spawn(const std::vector<std::string>& arguments, const std::string& log) {
    const int logFd =
        open((folder_ / log).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const pid_t pid = fork();
    if (pid != 0) {
        close(logFd);
        if (pid < 0)
            throw std::runtime_error("cannot start " + arguments.front());
        return pid;
    }
    // The server dies with the test process, so a crashed test leaves none behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(logFd, STDOUT_FILENO);
    dup2(logFd, STDERR_FILENO);
    // Closes every inherited descriptor from 3 up to 1024, including the log's own and the
    // feeders' FIFOs, once standard output and error point at the log.
    for (int fd = 3; fd < 1024; ++fd)
        close(fd);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // execvp searches PATH as OnPath did. If the exec fails, the child exits with 127, and the
    // parent notices only when its wait times out.
    execvp(argv[0], argv.data());
    _exit(127);
}

} // namespace tovrik::test
