#include "recorder/core/Settings.h"

#include "recorder/core/AtomicOutputFile.h"
#include "recorder/core/FileStream.h"
#include "recorder/core/IniValue.h"
#include "recorder/core/WorkFiles.h"

// SimpleIni used header-only: Debian keeps its template bodies behind
// SI_IMPLEMENTATION, and its wide-character converter needs files Debian does
// not ship. The settings only need the narrow (UTF-8 byte) version.
#define SI_IMPLEMENTATION
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace tovrik {
namespace {

constexpr const char* SaveFormatSection = "Save Format";
constexpr const char* OutputFolderSection = "Output Folder";
constexpr const char* RecordingModeSection = "Recording Mode";
constexpr const char* WindowColorsSection = "Window Colors";

constexpr int FirstColorScheme = 1;
constexpr int LastColorScheme = 5;

struct RecordingMode {
    bool loop;
    std::int32_t loopMinutes; // 0: LoopMinutes stays as it is
    std::int32_t timeScaleMinutes;
};

constexpr std::array<RecordingMode, RecordingModeCount> RecordingModes{{
    {false, 0, 3},
    {true, 3, 3},
    {true, 5, 5},
    {true, 10, 10},
    {true, 15, 15},
    {true, 20, 20},
    {true, 30, 30},
    {true, 60, 60},
}};

// The program's own file is under 1 KiB; a file above this is not a
// settings file, and parsing it would take memory by the gigabyte.
constexpr std::int64_t SettingsSizeLimit = 1 << 20;

// The settings file's text, or why it was not read. A missing file reads as
// empty, without a word.
struct SettingsText {
    std::string text;
    std::string problem;
};

// Whether SimpleIni would read past the line or take it wrongly: it reads a
// text only up to its first NUL byte, and a section line without its
// closing bracket becomes part of the next section's name.
bool UnreadableLine(std::string_view line) {
    if (line.find('\0') != std::string_view::npos)
        return true;
    const std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '[' &&
           line.find(']', first) == std::string_view::npos;
}

// The text without its unreadable lines, so that each of them is skipped
// and never the rest of the file.
std::string ReadableLines(const std::string& text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        const std::string_view line(text.data() + start, end - start);
        if (!UnreadableLine(line))
            kept.append(line);
        start = end;
    }
    return kept;
}

SettingsText LoadSettingsText(const std::string& iniPath) {
    std::error_code missing;
    if (!std::filesystem::exists(iniPath, missing))
        return {};
    const std::string notRead = "\nThe settings file was not read; the program starts with the "
                                "default settings.";
    try {
        FileStream file(iniPath, FileStream::Mode::Read);
        const std::int64_t size = file.size();
        if (size > SettingsSizeLimit)
            return {{}, "The settings file \"" + iniPath + "\" is larger than 1 MiB." + notRead};
        std::string text(static_cast<std::size_t>(size), '\0');
        text.resize(file.read(text.data(), text.size()));
        return {ReadableLines(text), {}};
    } catch (const FileError& error) {
        return {{}, error.what() + notRead};
    }
}

// A file whose keys may be given more than once, so that the first of them
// can be the one that counts.
void Load(CSimpleIniA& ini, const std::string& text) {
    ini.SetMultiKey(true);
    ini.LoadData(text);
}

// The text of the first value given for the key, as the profile functions
// read it (see TextOfIniValue); none when the key is missing.
std::optional<std::string> ReadText(const CSimpleIniA& ini, const char* section, const char* key) {
    CSimpleIniA::TNamesDepend values;
    if (!ini.GetAllValues(section, key, values) || values.empty())
        return std::nullopt;
    values.sort(CSimpleIniA::Entry::LoadOrder());
    return TextOfIniValue(values.front().pItem);
}

// A whole decimal number, nothing else but the blanks SimpleIni trims.
std::optional<std::int64_t> ParseInteger(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    const std::string_view view(*text);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error != std::errc{} || end != view.data() + view.size())
        return std::nullopt;
    return value;
}

// The values the save-format dialog offers: a value outside them would make
// the writers refuse every save.
constexpr std::array<std::int64_t, 14> BitRates{32,  40,  48,  56,  64,  80,  96,
                                                112, 128, 160, 192, 224, 256, 320};
constexpr std::array<std::int64_t, 3> SampleRates{44100, 22050, 11025};
constexpr std::array<std::int64_t, 2> SampleBits{16, 8};
constexpr std::array<std::int64_t, 2> ChannelCounts{2, 1};
// Stereo, joint stereo, dual channel and mono: all four are encoded.
constexpr std::array<std::int64_t, 4> Modes{0, 1, 2, 3};
constexpr std::array<std::int64_t, 13> OpusBitRates{32,  40,  48,  56,  64,  80, 96,
                                                    112, 128, 160, 192, 224, 256};

// Which values of a key are used; every other reads as the default.
using Allowed = std::function<bool(std::int64_t)>;

template <std::size_t Count> Allowed OneOf(const std::array<std::int64_t, Count>& values) {
    return [&values](std::int64_t value) {
        return std::find(values.begin(), values.end(), value) != values.end();
    };
}

Allowed Between(std::int64_t lowest, std::int64_t highest) {
    return [=](std::int64_t value) { return value >= lowest && value <= highest; };
}

// Reads the keys of the file and remembers each key whose value was there
// but could not be used.
class SettingsReader {
public:
    explicit SettingsReader(const CSimpleIniA& ini) : ini_(ini) {}

    template <typename Integer>
    Integer ReadInteger(const char* section, const char* key, Integer fallback,
                        const Allowed& allowed) {
        const std::optional<std::string> text = ReadText(ini_, section, key);
        if (!text)
            return fallback;
        const auto value = ParseInteger(text);
        if (!value || *value < std::numeric_limits<Integer>::min() ||
            *value > std::numeric_limits<Integer>::max() || !allowed(*value)) {
            defaulted_.push_back(key);
            return fallback;
        }
        return static_cast<Integer>(*value);
    }

    bool ReadBool(const char* section, const char* key, bool fallback) {
        const std::optional<std::string> text = ReadText(ini_, section, key);
        if (!text)
            return fallback;
        const auto value = ParseInteger(text);
        if (!value) {
            defaulted_.push_back(key);
            return fallback;
        }
        return *value != 0;
    }

    // What the user is told once about the keys read as their defaults;
    // empty when there were none.
    std::string DefaultedMessage(const std::string& iniPath) const {
        if (defaulted_.empty())
            return {};
        std::string keys;
        for (const std::string& key : defaulted_)
            keys += (keys.empty() ? "" : ", ") + key;
        return "The settings file \"" + iniPath + "\" holds values that cannot be used for " +
               keys + "; their defaults are used.";
    }

private:
    const CSimpleIniA& ini_;
    std::vector<std::string> defaulted_;
};

bool IsRecordingModeIndex(int index) {
    return index >= 0 && index < RecordingModeCount;
}

class IniWriter {
public:
    explicit IniWriter(CSimpleIniA& ini) : ini_(ini) {}

    // Replaces every value the key had.
    void put(const char* section, const char* key, const std::string& value) {
        ini_.SetValue(section, key, value.c_str(), nullptr, true);
    }
    void put(const char* section, const char* key, std::int64_t value) {
        put(section, key, std::to_string(value));
    }
    void put(const char* section, const char* key, bool value) {
        put(section, key, std::string(value ? "1" : "0"));
    }

private:
    CSimpleIniA& ini_;
};

} // namespace

const std::array<std::string_view, RecordingModeCount>& RecordingModeItems() {
    static constexpr std::array<std::string_view, RecordingModeCount> items{
        "Continuous", "Loop 3 min",  "Loop 5 min",  "Loop10 min",
        "Loop15 min", "Loop 20 min", "Loop 30 min", "Loop 60 min",
    };
    return items;
}

std::string SettingsPath(const std::string& programPath) {
    return programPath + ".INI";
}

std::string ChooseSettingsFile(const std::string& programPath, const std::string& configFolder) {
    const std::string besideProgram = SettingsPath(programPath);
    namespace fs = std::filesystem;
    std::error_code error;
    // The file is replaced by a new one made in its folder (its link's
    // target's, for a link), so that folder must be writable too.
    const bool exists = fs::exists(besideProgram, error);
    const fs::path folder =
        (exists ? fs::canonical(besideProgram, error) : fs::path(besideProgram)).parent_path();
    const bool writable = access(folder.c_str(), W_OK) == 0 &&
                          (!exists || (fs::is_regular_file(besideProgram, error) &&
                                       access(besideProgram.c_str(), W_OK) == 0));
    if (writable || configFolder.empty())
        return besideProgram;
    return (fs::path(configFolder) / "TovrikRecorder" / "TovrikRecorder.INI").string();
}

SettingsRead ReadSettings(SharedState& state, const std::string& iniPath) {
    // A file that was not read leaves the object empty: every key reads its
    // default.
    const SettingsText file = LoadSettingsText(iniPath);
    CSimpleIniA ini;
    Load(ini, file.text);

    const SaveFormatSettings defaults;
    SaveFormatSettings& format = state.SaveFormat;
    SettingsReader read(ini);
    const char* s = SaveFormatSection;
    const Allowed bitRate = OneOf(BitRates);
    format.Wav = read.ReadBool(s, "Wav", defaults.Wav);
    format.SamplePerSecond =
        read.ReadInteger(s, "SamplePerSecond", defaults.SamplePerSecond, OneOf(SampleRates));
    format.BitPerSample =
        read.ReadInteger(s, "BitPerSample", defaults.BitPerSample, OneOf(SampleBits));
    format.Channels = read.ReadInteger(s, "Channels", defaults.Channels, OneOf(ChannelCounts));
    format.MP3 = read.ReadBool(s, "MP3", defaults.MP3);
    format.BitRate = read.ReadInteger(s, "BitRate", defaults.BitRate, bitRate);
    format.Mode = read.ReadInteger(s, "Mode", defaults.Mode, OneOf(Modes));
    format.VBR = read.ReadBool(s, "VBR", defaults.VBR);
    format.MinBitRate = read.ReadInteger(s, "MinBitRate", defaults.MinBitRate, bitRate);
    format.MaxBitRate = read.ReadInteger(s, "MaxBitRate", defaults.MaxBitRate, bitRate);
    format.VBRQuality = read.ReadInteger(s, "VBRQuality", defaults.VBRQuality, Between(0, 8));
    format.Copyright = read.ReadBool(s, "Copyright", defaults.Copyright);
    format.Original = read.ReadBool(s, "Original", defaults.Original);
    format.Private = read.ReadBool(s, "Private", defaults.Private);
    // Keys a file written before FLAC and Ogg were offered lacks: their
    // defaults leave its WAV or MP3 choice as it was.
    format.Flac = read.ReadBool(s, "Flac", defaults.Flac);
    format.FlacSamplePerSecond = read.ReadInteger(s, "FlacSamplePerSecond",
                                                  defaults.FlacSamplePerSecond, OneOf(SampleRates));
    format.FlacBitPerSample =
        read.ReadInteger(s, "FlacBitPerSample", defaults.FlacBitPerSample, OneOf(SampleBits));
    format.FlacChannels =
        read.ReadInteger(s, "FlacChannels", defaults.FlacChannels, OneOf(ChannelCounts));
    format.FlacLevel = read.ReadInteger(s, "FlacLevel", defaults.FlacLevel, Between(0, 8));
    format.Opus = read.ReadBool(s, "Opus", defaults.Opus);
    format.OpusBitRate =
        read.ReadInteger(s, "OpusBitRate", defaults.OpusBitRate, OneOf(OpusBitRates));
    format.OpusChannels =
        read.ReadInteger(s, "OpusChannels", defaults.OpusChannels, OneOf(ChannelCounts));
    format.Vorbis = read.ReadBool(s, "Vorbis", defaults.Vorbis);
    format.VorbisQuality =
        read.ReadInteger(s, "VorbisQuality", defaults.VorbisQuality, Between(-1, 10));
    format.VorbisChannels =
        read.ReadInteger(s, "VorbisChannels", defaults.VorbisChannels, OneOf(ChannelCounts));
    format.Title = ReadText(ini, s, "Title").value_or(defaults.Title);

    state.OutputFolder = ReadText(ini, OutputFolderSection, "Name").value_or(UserHomeFolder());

    const int index =
        read.ReadInteger(RecordingModeSection, "Index", 0, Between(0, RecordingModeCount - 1));
    state.ColorScheme = read.ReadInteger(WindowColorsSection, "Color", FirstColorScheme,
                                         Between(FirstColorScheme, LastColorScheme));

    return {index, file.problem.empty() ? read.DefaultedMessage(iniPath) : file.problem};
}

void WriteSettings(const SharedState& state, const std::string& iniPath, int recordingModeIndex) {
    CSimpleIniA ini;
    ini.SetSpaces(false); // "Key=Value", as INI files are usually written
    // Start from the file as it is so that entries of others survive; a
    // file that could not be read (missing, oversized) starts empty.
    Load(ini, LoadSettingsText(iniPath).text);

    IniWriter out(ini);
    const SaveFormatSettings& format = state.SaveFormat;
    const char* s = SaveFormatSection;
    out.put(s, "Wav", format.Wav);
    out.put(s, "SamplePerSecond", std::int64_t{format.SamplePerSecond});
    out.put(s, "BitPerSample", std::int64_t{format.BitPerSample});
    out.put(s, "Channels", std::int64_t{format.Channels});
    out.put(s, "MP3", format.MP3);
    out.put(s, "BitRate", std::int64_t{format.BitRate});
    out.put(s, "Mode", std::int64_t{format.Mode});
    out.put(s, "VBR", format.VBR);
    out.put(s, "MinBitRate", std::int64_t{format.MinBitRate});
    out.put(s, "MaxBitRate", std::int64_t{format.MaxBitRate});
    out.put(s, "VBRQuality", std::int64_t{format.VBRQuality});
    out.put(s, "Copyright", format.Copyright);
    out.put(s, "Original", format.Original);
    out.put(s, "Private", format.Private);
    out.put(s, "Flac", format.Flac);
    out.put(s, "FlacSamplePerSecond", std::int64_t{format.FlacSamplePerSecond});
    out.put(s, "FlacBitPerSample", std::int64_t{format.FlacBitPerSample});
    out.put(s, "FlacChannels", std::int64_t{format.FlacChannels});
    out.put(s, "FlacLevel", std::int64_t{format.FlacLevel});
    out.put(s, "Opus", format.Opus);
    out.put(s, "OpusBitRate", std::int64_t{format.OpusBitRate});
    out.put(s, "OpusChannels", std::int64_t{format.OpusChannels});
    out.put(s, "Vorbis", format.Vorbis);
    out.put(s, "VorbisQuality", std::int64_t{format.VorbisQuality});
    out.put(s, "VorbisChannels", std::int64_t{format.VorbisChannels});
    out.put(s, "Title", IniValueOf(format.Title));
    out.put(OutputFolderSection, "Name", IniValueOf(state.OutputFolder));
    out.put(RecordingModeSection, "Index", std::int64_t{recordingModeIndex});
    out.put(WindowColorsSection, "Color", std::int64_t{state.ColorScheme});

    // SaveFile would not notice a failed write (a full disk, for one), so the
    // text is built in memory and written through a checked stream.
    std::string text;
    if (ini.Save(text) < 0)
        throw FileError("Cannot write the settings file \"" + iniPath + "\"");
    const std::filesystem::path folder = std::filesystem::path(iniPath).parent_path();
    std::error_code error;
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error)
            throw FileError("Cannot create folder \"" + folder.string() +
                            "\" for the settings file \"" + iniPath + "\": " + error.message());
    }
    // Written beside the file and put in its place whole, so that a full
    // disk or a kill leaves the old settings as they were.
    AtomicOutputFile file(iniPath);
    file.Output().write(text.data(), text.size());
    file.Commit();
}

void ApplyRecordingMode(SharedState& state, int index) {
    const RecordingMode& mode = RecordingModes[IsRecordingModeIndex(index) ? index : 0];
    state.LoopMode = mode.loop;
    if (mode.loopMinutes != 0)
        state.LoopMinutes = mode.loopMinutes;
    state.TimeScaleMinutes = mode.timeScaleMinutes;
    // Round half to even (the default floating-point rounding mode).
    state.LoopHalves = static_cast<std::int32_t>(std::lrint(state.LoopMinutes * 60 / 2.0));
}

} // namespace tovrik
