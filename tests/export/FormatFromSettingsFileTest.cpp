// A save format read from a settings file holding values that the
// save-format dialog never writes: every writer still saves.
#include "recorder/core/Settings.h"
#include "recorder/export/MP3Save.h"
#include "recorder/export/WavSave.h"
#include "tests/export/RecordedProgress.h"
#include "tests/support/CountingStream.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tovrik {
namespace {

// One settings file per case: the name labels the trace and names both the INI file and the output
// file.
struct SettingsFileCase {
    const char* name;
    const char* ini;
};

TEST(FormatFromSettingsFile, ValuesOutOfRange_AreReadAsDefaultsAndTheSaveSucceeds) {
    const SettingsFileCase cases[] = {
        {"Mp3ConstantBitRate", "[Save Format]\nMP3=1\nBitRate=-1\nMode=9\nMaxBitRate=7\n"},
        {"Mp3VariableBitRate",
         "[Save Format]\nMP3=1\nVBR=1\nMinBitRate=-1\nMaxBitRate=1000\nVBRQuality=42\n"},
        {"Wav",
         "[Save Format]\nWav=1\nMP3=0\nSamplePerSecond=12345\nBitPerSample=12\nChannels=0\n"},
    };
    test::TempDir dir;
    for (const SettingsFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ini = (dir / (std::string(c.name) + ".INI")).string();
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before ReadSettings opens it.
        std::ofstream(ini) << c.ini;
        SharedState state;
        ReadSettings(state, ini);
        test::MemoryStream source(std::vector<std::uint8_t>(10 * BlockBytes, 0x11));
        // One run covers Blocks 1 to 10 of the ten-Block source, starting at its first byte.
        const SaveJob job{1, 10, {{&source, "Tovrik.raw", 1, 10, 0}}, (dir / c.name).string()};
        test::RecordedProgress progress;

        // The writer is chosen by the Wav flag as read, so the Wav case goes through the WAV
        // writer and the others through the MP3 writer on the real encoder library.
        const SaveMessage message =
            state.SaveFormat.Wav
                ? WavSave(state.SaveFormat, progress).WriteWavFile(job)
                : MP3Save(state.SaveFormat, {LAME_ENC}, progress).WriteMp3File(job);

        EXPECT_EQ(message, std::nullopt);
        // More than 1000 bytes means audio was written, not just a header.
        EXPECT_GT(std::filesystem::file_size(job.OutputPath), 1000u);
    }
}

} // namespace
} // namespace tovrik
