// The recorder's shared state (unit global): audio constants, buffers, peak
// tables, counters, flags and settings in one struct. Every recorder unit works
// on it.
#pragma once

#include "recorder/core/EditorState.h"
#include "recorder/core/FileStream.h"
#include "recorder/core/RecorderState.h"
#include "recorder/core/Samples.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tovrik {

// The audio format and its 100 ms unit, the Block. Every length and position
// the recorder keeps is a whole number of Blocks, numbered from 1.
inline constexpr std::uint32_t CaptureRate = 44100;
inline constexpr std::uint32_t FramesPerBlock = 4410;
inline constexpr std::uint32_t BlockBytes = 17640;
inline constexpr std::uint32_t BlocksPerHalf = 20;
inline constexpr std::uint32_t HalfBufferBytes = BlocksPerHalf * BlockBytes;
inline constexpr std::uint32_t CaptureBufferCount = 2 * BlocksPerHalf;
inline constexpr std::uint32_t BytesPerSecond = CaptureRate * 4;

// A recording stops once this many capture buffers were queued (10 hours).
inline constexpr std::uint32_t MaxRecordingBlocks = 360000;
// The peak tables are indexed by Block number (entry 0 unused). They keep
// room past the 10-hour stop for every buffer that can still be queued when
// the stop is noticed.
inline constexpr std::uint32_t PeakTableSize = MaxRecordingBlocks + 4 * CaptureBufferCount;

inline constexpr std::uint32_t DcHistorySize = 50;

// Length in Blocks of a raw audio file of the given size; a trailing partial
// Block does not count.
inline std::uint32_t BlocksInBytes(std::int64_t bytes) {
    return static_cast<std::uint32_t>(bytes / BlockBytes);
}

struct Rgb {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    bool operator==(const Rgb&) const = default;
};

// Scales, labels and ticks are light on a dark scheme and black on a bright one.
inline Rgb SchemeTextColor(const Rgb& windowColor) {
    const int sum = windowColor.Red + windowColor.Green + windowColor.Blue;
    return sum <= 500 ? Rgb{240, 240, 240} : Rgb{0, 0, 0};
}

// Rounds to the nearest integer, halves to the even neighbour, as every
// place and scale of the windows is rounded.
inline std::int64_t RoundHalfEven(double value) {
    return static_cast<std::int64_t>(std::nearbyint(value));
}

// Per-Block extremes of a raw audio file, indexed by Block number (entry 0
// unused).
using PeakTables = std::vector<BlockExtremes>;

// The save choice; field names follow the settings keys of "Save Format".
struct SaveFormatSettings {
    bool Wav = false;
    std::uint32_t SamplePerSecond = 44100;
    std::uint16_t BitPerSample = 16;
    std::uint16_t Channels = 2;
    bool MP3 = true;
    std::int32_t BitRate = 128;
    std::int32_t Mode = 0;
    bool VBR = false;
    std::int32_t MinBitRate = 32;
    std::int32_t MaxBitRate = 320;
    std::int32_t VBRQuality = 0;
    bool Copyright = false;
    bool Original = false;
    bool Private = false;
    // FLAC: the twelve WAV conversions, compression level 0..8.
    bool Flac = false;
    std::uint32_t FlacSamplePerSecond = 44100;
    std::uint16_t FlacBitPerSample = 16;
    std::uint16_t FlacChannels = 2;
    std::int32_t FlacLevel = 5;
    // Ogg Opus at 48000 Hz: bit rate 32..256 kbit/s.
    bool Opus = false;
    std::int32_t OpusBitRate = 128;
    std::uint16_t OpusChannels = 2;
    // Ogg Vorbis at 44100 Hz: quality -1..10.
    bool Vorbis = false;
    std::int32_t VorbisQuality = 5;
    std::uint16_t VorbisChannels = 2;
    // A title every saved file is tagged with; none when empty.
    std::string Title{};
    bool operator==(const SaveFormatSettings&) const = default;
};

// The recorder's shared vocabulary. The program creates exactly one and hands
// it by reference to every unit; a test builds a fresh one.
struct SharedState {
    // Buffers allocated once by AllocateCaptureBuffers.
    std::vector<std::uint8_t> CaptureBuffer;  // 40 one-Block capture buffers
    std::vector<std::uint8_t> TransferBuffer; // 40 Blocks of transfer space
    PeakTables BlockPeakTables;               // per capture-file Block

    // The recorder's measurement values of the last analysed Block, drawn by
    // its meters; no other window reads or writes them.
    std::int16_t PeakLeft = 0, TroughLeft = 0, PeakRight = 0, TroughRight = 0;
    double MeanLeft = 0.0, MeanRight = 0.0;
    std::int32_t ClipHoldLeft = 0, ClipHoldRight = 0;
    std::int32_t DcOffsetLeft = 0, DcOffsetRight = 0;
    std::array<std::int32_t, DcHistorySize + 1> DcHistoryLeft{}; // entries 1..50
    std::array<std::int32_t, DcHistorySize + 1> DcHistoryRight{};
    std::int32_t DcHistoryPos = 0;
    double DcAverageLeft = 0.0, DcAverageRight = 0.0;

    // Counters of the audio and the capture.
    std::uint32_t LengthBlocks = 0;
    std::uint32_t CapturedBlocks = 0;
    std::uint32_t BlocksShown = 0;
    std::uint32_t QueuedBlocks = 0;
    std::int32_t HalvesWritten = 0;
    bool LoopMode = false;
    std::int32_t LoopMinutes = 3;
    std::int32_t LoopHalves = 90;
    bool LoopWrapped = false;
    std::int32_t TimeScaleMinutes = 3;
    std::uint32_t SelStart = 0, SelEnd = 0;
    std::uint32_t CursorBlock = 1; // the editor's insertion point
    // The progress of the editor's long commands and of loading a found
    // recording; a save keeps its own in its progress window.
    float ProgressPercent = 0.0f;
    bool ShowProgress = false; // the editor shows ProgressPercent

    // The recorder's lifecycle; IsRecording and InputOpen are read from it.
    RecorderState Recorder;
    // Run-time flags shared between windows.
    bool IsMinimised = false;
    bool TimeBarRepaintPending = false;
    // The editor's lifecycle; EditorBusy and IsPlaying are read from it.
    EditorState Editor;
    // The recording (the capture source made by Record, or a kept recording
    // loaded at start) has not been saved whole since; recording over it or
    // closing the window asks first.
    bool RecordingUnsaved = false;

    // Texts.
    std::string WorkFolder;
    std::string AppDataFolder;
    std::string OutputFolder;
    char ProgramDrive = '/';
    std::string DeviceName;
    std::string ElapsedText;
    std::string CaptureFileName, EditFileName, ClipFileName, SpvFileName, TestFileName;

    // The stream on the current capture source; empty when there is none.
    std::unique_ptr<Stream> AudioStream;

    SaveFormatSettings SaveFormat;

    // Colour scheme: number 1..5, its base colour and bevel step.
    std::int32_t ColorScheme = 1;
    Rgb WindowColor{120, 140, 180};
    std::uint8_t BevelStep = 6;
};

} // namespace tovrik
