// Tests of the recorder window TFormMain on simulated devices and scripted
// dialogs, including Save As of the recording.

#include "recorder/capture/main.h"

#include "recorder/capture/Info.h"
#include "recorder/core/Colors.h"
#include "recorder/core/Settings.h"
#include "recorder/editor/Edit.h"
#include "recorder/export/SaveSettings.h"
#include "tests/support/ConstantBlock.h"
#include "tests/support/CountingStream.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SimulatedWaveIn.h"
#include "tests/support/SimulatedWaveOut.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using test::CountingSignal;
using test::FakeSystem;
using test::ScriptedDialogs;
using test::SimulatedWaveIn;
using test::StereoSample;
using test::TempDir;

// Reads the whole file as raw bytes. A file that cannot be opened reads as an empty vector.
std::vector<char> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A recorder window over a simulated device, dialogs and system, with its
// program file in a temporary folder. Time advances in 100 ms steps; each
// step runs the capture timer, every fifth the status timer too.
class RecorderWindow : public testing::Test {
protected:
    // The program path lies in folder/bin, so the window's work folder becomes bin/Temp, which is
    // where WorkFile points. Open runs last so that every test starts with a shown window.
    RecorderWindow() {
        fs::create_directories(folder / "bin");
        system.programPathValue = (folder / "bin" / "TovrikRecorder").string();
        system.appDataFolderValue = (folder / "appdata").string();
        device.setDeviceName("Line In");
        device.setSignal(CountingSignal);
        Open();
    }

    // The old window goes before the new SharedState is made, because a window holds a reference
    // to *state and must not outlive it.
    void Open() {
        window.reset();
        state = std::make_unique<SharedState>();
        window =
            std::make_unique<TFormMain>(*state, RecorderServices{device, output, dialogs, system});
        window->show();
    }

    // Runs the timers for the given simulated time. After each tick the
    // window's posted calls run, as the event loop runs them when a handler
    // has returned.
    void Run(unsigned milliseconds) {
        // Each step covers 100 ms, so Run(2500) makes 25 capture ticks and 5 status ticks. Because
        // ticks persists across calls, the every-fifth status tick keeps its place between Runs.
        for (unsigned t = 0; t < milliseconds; t += 100) {
            device.advance(100);
            window->TimerRecTimer();
            if (++ticks % 5 == 0)
                window->TimerStatusTimer();
            // Delivers only queued method calls, so calls posted during a tick run before the next
            // tick and not later.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        }
    }

    // The first status tick opens the device.
    void StartMonitoring() {
        // Calls the status handler directly, outside Run's tick count.
        window->TimerStatusTimer();
        ASSERT_TRUE(state->Recorder.InputOpen());
    }

    fs::path WorkFile(const char* name) const { return folder / "bin" / "Temp" / name; }

    TempDir folder;
    FakeSystem system;
    ScriptedDialogs dialogs;
    SimulatedWaveIn device;
    test::SimulatedWaveOut output;
    std::unique_ptr<SharedState> state;
    std::unique_ptr<TFormMain> window;
    // Counts capture ticks across all Run calls and decides which tick also runs the status timer.
    unsigned ticks = 0;
};

TEST_F(RecorderWindow, Start_CreatesTempBesideProgramAndDeletesLeftoverRecording) {
    // The window goes first, so that the leftovers are already present when the new window starts.
    window.reset();
    fs::create_directories(folder / "bin" / "Temp");
    // A leftover recording under the capture name must be deleted at start, while another file in
    // the same folder must stay.
    std::ofstream(WorkFile("Tovrik.raw")) << "old";
    std::ofstream(WorkFile("test")) << "kept";
    Open();

    EXPECT_EQ(state->WorkFolder, (folder / "bin" / "Temp").string());
    EXPECT_FALSE(fs::exists(WorkFile("Tovrik.raw")));
    EXPECT_TRUE(fs::exists(WorkFile("test")));
    EXPECT_FALSE(state->Recorder.InputOpen()) << "the device opens with the first status tick";
}

TEST_F(RecorderWindow, FirstStatusTick_OpensDeviceAndShowsItsName) {
    StartMonitoring();
    EXPECT_EQ(window->EditInDev->text(), "Line In");
    EXPECT_EQ(window->PanelText(0), "Line In");
}

// The sound server's descriptions are often wider than the field.
TEST_F(RecorderWindow, NameWiderThanTheField_ShowsItsBeginning) {
    // The name is longer than the field. The cursor at 0 shows that the field scrolls to the
    // name's first characters.
    device.setDeviceName("USB Headset Microphone Analog S");
    StartMonitoring();
    EXPECT_EQ(window->EditInDev->text(), "USB Headset Microphone Analog S");
    EXPECT_EQ(window->EditInDev->cursorPosition(), 0);
}

// The free space follows the locale's decimal separator, as a German desktop
// writes it.
TEST_F(RecorderWindow, FreeSpacePanel_WritesTheLocalesDecimalSeparator) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // 72623 × 1000 × 1024 = 74,365,952,000 bytes, which is 69.26 when divided by 1024³. The German
    // locale writes it as 69,26.
    system.freeBytesValue = std::int64_t{72623} * 1000 * 1024;
    StartMonitoring();
    // The status tick has already written the panel, so the locale can be restored before
    // checking.
    QLocale::setDefault(before);

    EXPECT_EQ(window->PanelText(3), "Free-69,26 GB");
}

// A quarter of the sample rate at full scale, one step short of clipping.
StereoSample FullScaleSine(std::uint64_t frame) {
    // A period of 4 frames is a quarter of the sample rate. 32766 stays one step below the int16
    // maximum of 32767.
    constexpr std::array<std::int16_t, 4> cycle{0, 32766, 0, -32766};
    const std::int16_t sample = cycle[frame % 4];
    return {sample, sample};
}

// The bar is checked at columns 1, 2, 421 and 422, which are in either of two greens. Column 423
// must show the meter background, which is the window colour with 50 taken off each channel.
TEST_F(RecorderWindow, MonitoringFullScaleSine_ShowsALevelBarOf422PixelsInTheWindow) {
    device.setSignal(FullScaleSine);
    StartMonitoring();
    Run(300);

    const QImage& canvas = window->Canvas();
    const int meterLeft = window->Drawing().LevelMeter.Left;
    // Top + 3 is a row inside the left channel's bar.
    const int leftRow = window->Drawing().LevelMeter.Top + 3;
    for (int x : {1, 2, 421, 422}) {
        const QColor pixel = canvas.pixelColor(meterLeft + x, leftRow);
        EXPECT_TRUE(pixel == QColor(0, 255, 0) || pixel == QColor(0, 170, 0)) << "column " << x;
    }
    EXPECT_EQ(canvas.pixelColor(meterLeft + 423, leftRow),
              QColor(state->WindowColor.Red - 50, state->WindowColor.Green - 50,
                     state->WindowColor.Blue - 50));
}

StereoSample Quiet(std::uint64_t frame) {
    // Alternating ±3000 stays far below clipping on both channels.
    const std::int16_t sample = frame % 2 == 0 ? 3000 : -3000;
    return {sample, sample};
}

StereoSample LeftClipping(std::uint64_t frame) {
    // Only the left channel reaches 32767 on every even frame; the right channel stays silent.
    const std::int16_t sample = frame % 2 == 0 ? 32767 : -3000;
    return {sample, 0};
}

// The thresholds accept any strong red, so anti-aliased edges of a mark still count.
bool IsRed(const QColor& pixel) {
    return pixel.red() >= 200 && pixel.green() < 80 && pixel.blue() < 80;
}

// A clip of the left channel shows as a red mark at the top of the chart, in
// the column of the buffer that clipped, as the chart is drawn on screen.
TEST_F(RecorderWindow, LeftClip_ShowsARedMarkAtTheTopOfTheChart) {
    // One second of quiet, one 100 ms tick of left clipping, then one more second of quiet. This
    // puts a single clip in the middle of the history.
    device.setSignal(Quiet);
    StartMonitoring();
    window->BtnRecordClick();
    Run(1000);
    device.setSignal(LeftClipping);
    Run(100);
    device.setSignal(Quiet);
    Run(1000);

    const Graph::History& clips = window->Drawing().ClipHistoryLeft;
    // The search starts after the first entry and looks for the value 30 that marks the clipped
    // buffer. The mark's chart column is that index plus one.
    const auto clipped = std::find(clips.begin() + 1, clips.end(), 30);
    ASSERT_NE(clipped, clips.end());
    const int column = static_cast<int>(clipped - clips.begin()) + 1;
    const QImage chart = window->ChartWave->grab().toImage();
    ASSERT_EQ(chart.size(), QSize(425, 75));
    int redNearTheMark = 0;
    int redElsewhere = 0;
    for (int y = 0; y < chart.height(); ++y) {
        for (int x = 0; x < chart.width(); ++x) {
            if (!IsRed(chart.pixelColor(x, y)))
                continue;
            // Red counts as the mark only within 3 columns of it and in the top six rows. Red
            // anywhere else in the 425×75 chart fails the test.
            if (y <= 5 && std::abs(x - column) <= 3)
                ++redNearTheMark;
            else
                ++redElsewhere;
        }
    }
    EXPECT_GE(redNearTheMark, 2);
    EXPECT_EQ(redElsewhere, 0);
}

TEST_F(RecorderWindow, AfterTheEditor_TheChartShowsNoClipMarkOfTheLastRecording) {
    device.setSignal(LeftClipping);
    StartMonitoring();
    window->BtnRecordClick();
    Run(1000);
    window->BtnStopClick();
    // Counts red pixels over the whole chart as it is drawn on screen, before and after the
    // editor.
    const auto redPixels = [this] {
        const QImage chart = window->ChartWave->grab().toImage();
        int red = 0;
        for (int y = 0; y < chart.height(); ++y)
            for (int x = 0; x < chart.width(); ++x)
                red += IsRed(chart.pixelColor(x, y)) ? 1 : 0;
        return red;
    };
    ASSERT_GT(redPixels(), 0);

    // BtnEditClick blocks while the editor is open. This zero-time timer fires inside that loop
    // and closes the editor so the click can return.
    QTimer::singleShot(0, window.get(), [this] { window->Editor().close(); });
    window->BtnEditClick();

    EXPECT_EQ(redPixels(), 0);
}

TEST_F(RecorderWindow, NoDevice_RecordSaysNoAudioDeviceSelected) {
    // With no device, the first status tick finds nothing to open.
    device.setDeviceCount(0);
    window->TimerStatusTimer();
    window->BtnRecordClick();

    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"No Audio Device Selected"});
    EXPECT_FALSE(state->Recorder.IsRecording());
}

// Record right after the start, before the first status tick has opened the
// device, records from it.
TEST_F(RecorderWindow, RecordBeforeTheFirstStatusTick_Records) {
    // No status tick has run yet, so Record itself must open the device and fill in its name.
    window->BtnRecordClick();

    EXPECT_TRUE(state->Recorder.IsRecording());
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_EQ(window->EditInDev->text(), "Line In");
    EXPECT_TRUE(window->PanelText(1).startsWith("Start-"));
}

TEST_F(RecorderWindow, RecordAndStop_KeepsEveryCompleteBlockAndUpdatesCountersAndPanels) {
    StartMonitoring();
    Run(1000);
    // The device frame just before Record is where the file must begin. Each left sample in the
    // file is checked against the counting signal from that frame on.
    const std::uint64_t firstFrame = device.frame();
    window->BtnRecordClick();
    ASSERT_TRUE(state->Recorder.IsRecording());
    EXPECT_TRUE(window->PanelText(1).startsWith("Start-"));
    // 2400 ms gives 24 complete Blocks. The extra 50 ms is a partial Block that Stop must not
    // write.
    Run(2400);
    device.advance(50);
    window->BtnStopClick();

    EXPECT_FALSE(state->Recorder.IsRecording());
    EXPECT_TRUE(state->Recorder.InputOpen()) << "monitoring again after Stop";
    EXPECT_EQ(state->LengthBlocks, 24u);
    EXPECT_EQ(state->BlocksShown, 24u);
    EXPECT_TRUE(window->PanelText(2).startsWith("End - "));
    EXPECT_TRUE(dialogs.messages().empty()) << "nothing was lost, nothing is said";
    const std::vector<char> file = ReadFile(WorkFile("Tovrik.raw"));
    ASSERT_EQ(file.size(), 24u * BlockBytes);
    // A file frame is 4 bytes, a left and a right 16-bit sample, so frame i starts at byte i × 4.
    for (std::uint64_t i = 0; i < file.size() / 4; ++i) {
        const StereoSample expected = CountingSignal(firstFrame + i);
        std::int16_t left = 0;
        std::memcpy(&left, &file[i * 4], 2);
        ASSERT_EQ(left, expected.left) << "frame " << i;
    }
}

TEST_F(RecorderWindow, RecordWhileOpenFails_DoesNotStartAndShowsTheErrorOnce) {
    StartMonitoring();
    // From now on the device refuses to open with code 7. Two seconds of ticks must still produce
    // only one message.
    device.setOpenResult(7);
    device.setErrorText(7, "The device is busy.");
    window->BtnRecordClick();
    Run(2000);

    EXPECT_FALSE(state->Recorder.IsRecording());
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"The device is busy."});
}

TEST_F(RecorderWindow, CaptureFileCannotBeCreated_ReportsAndMonitorsAgain) {
    StartMonitoring();
    // A folder that cannot be deleted stands where the capture file goes.
    fs::create_directories(WorkFile("Tovrik.raw") / "inside");
    window->BtnRecordClick();

    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_NE(dialogs.messages()[0].find(state->CaptureFileName), std::string::npos);
    EXPECT_FALSE(state->Recorder.IsRecording());
    // After the failure the window holds no stream, has length 0, and has gone back to monitoring.
    EXPECT_EQ(state->AudioStream, nullptr);
    EXPECT_EQ(state->LengthBlocks, 0u);
    EXPECT_TRUE(state->Recorder.InputOpen());
}

// The automatic stops end the recording as Stop does, keep what was captured
// and then say why.
TEST_F(RecorderWindow, TenHourLimit_StopsWithMessageAndKeepsTheRecording) {
    StartMonitoring();
    window->BtnRecordClick();
    Run(3000);
    // Raising the queued count by the full limit pushes the recording past ten hours at once,
    // without simulating them.
    state->QueuedBlocks += MaxRecordingBlocks;
    Run(500);

    EXPECT_FALSE(state->Recorder.IsRecording());
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"Recording was stopped"});
    EXPECT_GE(state->LengthBlocks, 30u);
    EXPECT_EQ(fs::file_size(WorkFile("Tovrik.raw")),
              std::uintmax_t{state->LengthBlocks} * BlockBytes);
}

TEST_F(RecorderWindow, DiskNearlyFull_StopsWithMessageNamingTheDrive) {
    StartMonitoring();
    window->BtnRecordClick();
    Run(3000);
    // Free space equal to 99 seconds of audio counts as nearly full.
    system.freeBytesValue = 99 * std::int64_t{BytesPerSecond};
    Run(500);

    EXPECT_FALSE(state->Recorder.IsRecording());
    EXPECT_EQ(
        dialogs.messages(),
        std::vector<std::string>{std::string("There is no space on drive ") + state->ProgramDrive});
    EXPECT_GE(state->LengthBlocks, 30u);
}

TEST_F(RecorderWindow, DeviceLostWhileRecording_EndsLikeStopAndSaysWhen) {
    StartMonitoring();
    window->BtnRecordClick();
    Run(3000);
    // The mode box is disabled during recording. The end after a device loss must enable it again,
    // as Stop does.
    ASSERT_FALSE(window->CmbBoxTime->isEnabled());
    device.removeDevice();
    Run(500);

    EXPECT_FALSE(state->Recorder.IsRecording());
    EXPECT_EQ(
        dialogs.messages(),
        std::vector<std::string>{"录音已停止：声音输入在 00:00:03 时丢失。已录下的声音都保留着。"});
    EXPECT_TRUE(window->CmbBoxTime->isEnabled());
    // The length must match the complete Blocks actually in the file, and the time shown must
    // match the Blocks captured.
    EXPECT_EQ(state->LengthBlocks, BlocksInBytes(fs::file_size(WorkFile("Tovrik.raw"))));
    EXPECT_GE(state->LengthBlocks, 30u);
    EXPECT_EQ(state->BlocksShown, state->CapturedBlocks);
    EXPECT_TRUE(window->PanelText(2).startsWith("End - "));
    EXPECT_TRUE(window->EditInDev->text().isEmpty());
}

TEST_F(RecorderWindow, EditWithoutRecording_SaysNoSoundRecorded) {
    window->BtnEditClick();
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"No sound recorded."});
}

TEST_F(RecorderWindow, FileMenu_EnablesSaveAsOnlyForARecordingOfTwoBlocksWhenIdle) {
    StartMonitoring();
    window->menuFileClick();
    // menuFileClick updates the enabled state of the items, so it runs before each check.
    EXPECT_FALSE(window->menuSaveAs->isEnabled()) << "LengthBlocks is 1 before any recording";

    window->BtnRecordClick();
    Run(1000);
    window->menuFileClick();
    EXPECT_FALSE(window->menuSaveAs->isEnabled()) << "disabled while recording";

    window->BtnStopClick();
    window->menuFileClick();
    EXPECT_TRUE(window->menuSaveAs->isEnabled());
}

// 2 min 42 s is 90 % of the 3-minute bar: the bar becomes 5 minutes long.
TEST_F(RecorderWindow, ContinuousRecording_WidensTimeBarAtNinetyPercent) {
    StartMonitoring();
    window->BtnRecordClick();
    // 161.5 s is just under 90 % of 180 s (162 s). One more second crosses it.
    Run(161500);
    EXPECT_EQ(state->TimeScaleMinutes, 3);
    // Beyond the drawn progress; on the 3-minute bar only a short minute line.
    const int fourFifthsOfBar = static_cast<int>(std::lround(4 * 424.0 / 5));
    const QRgb grid = window->Drawing().GridColor.rgb();
    EXPECT_NE(window->TimeBarPicture().pixel(fourFifthsOfBar, 2), grid);

    Run(1000);
    EXPECT_EQ(state->TimeScaleMinutes, 5);
    EXPECT_EQ(window->TimeBarPicture().pixel(fourFifthsOfBar, 2), grid)
        << "the 5-minute bar has a major line at each fifth";
}

TEST_F(RecorderWindow, CloseWhileRecording_AsksAndNoKeepsRecording) {
    StartMonitoring();
    window->BtnRecordClick();
    Run(1000);
    // The yes/no answers are used in order. This false declines the interruption.
    dialogs.yesNoAnswers.push_back(false);

    EXPECT_FALSE(window->close());
    EXPECT_TRUE(state->Recorder.IsRecording());
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].texts[0], "Are you sure you want to interrupt recording?");

    dialogs.yesNoAnswers.push_back(true);
    EXPECT_TRUE(window->close());
    // Once the user agrees to interrupt, the unsaved capture file is deleted on close.
    EXPECT_FALSE(fs::exists(WorkFile("Tovrik.raw")));
}

TEST_F(RecorderWindow, CaptureFileDeletedWhileRecording_StopsSaysWhereItWasKeptAndKeepsIt) {
    StartMonitoring();
    window->BtnRecordClick();
    Run(2500);
    // The file is removed under the open recording. The next ticks must notice and stop.
    fs::remove(WorkFile("Tovrik.raw"));
    Run(500);

    EXPECT_FALSE(state->Recorder.IsRecording());
    // The recording goes on in another file in the same folder. The message must name both the
    // lost path and that kept file.
    const fs::path kept = state->CaptureFileName;
    EXPECT_EQ(kept.parent_path(), WorkFile("Tovrik.raw").parent_path());
    EXPECT_EQ(dialogs.messages(),
              std::vector<std::string>{"录音文件 " + WorkFile("Tovrik.raw").string() +
                                       " 已被删除或替换，录音已停止。录音已保存在 " +
                                       kept.string() + "。"});
    EXPECT_EQ(fs::file_size(kept), std::uintmax_t{state->LengthBlocks} * BlockBytes);
    EXPECT_GE(state->LengthBlocks, 25u);
    ASSERT_TRUE(window->close());
    // Closing deletes only the recorder's own capture name, never a kept file.
    EXPECT_TRUE(fs::exists(kept)) << "a kept recording is the user's";
}

TEST_F(RecorderWindow, WorkFolderDeletedWhileRecording_IsMadeAgainWithTheRecordingAndStaysHeld) {
    StartMonitoring();
    window->BtnRecordClick();
    Run(2500);
    // The whole work folder disappears. The window must make it again and write the recording
    // there.
    fs::remove_all(WorkFile("Tovrik.raw").parent_path());
    Run(1000);

    EXPECT_FALSE(state->Recorder.IsRecording());
    EXPECT_EQ(fs::file_size(state->CaptureFileName),
              std::uintmax_t{state->LengthBlocks} * BlockBytes);
    // A second window over the same simulated system must refuse to start while the first still
    // holds the work folder.
    SharedState second;
    EXPECT_THROW(TFormMain(second, RecorderServices{device, output, dialogs, system}),
                 RecorderAlreadyRunning);
}

TEST_F(RecorderWindow, CaptureNameTakenByAnotherFile_CloseLeavesThatFile) {
    StartMonitoring();
    window->BtnRecordClick();
    Run(2500);
    window->BtnStopClick();
    // The capture file is renamed away and a foreign file takes its name. Closing must delete
    // neither of them.
    fs::rename(WorkFile("Tovrik.raw"), WorkFile("moved.raw"));
    std::ofstream(WorkFile("Tovrik.raw")) << "not this recorder's";

    ASSERT_TRUE(window->close());
    const std::vector<char> other = ReadFile(WorkFile("Tovrik.raw"));
    EXPECT_EQ(std::string(other.begin(), other.end()), "not this recorder's");
    EXPECT_TRUE(fs::exists(WorkFile("moved.raw")));
}

TEST_F(RecorderWindow, CloseAndRestart_KeepsRecordingModeAndColourScheme) {
    // Index 1 is "Loop 3 min". After a restart it must come back as loop mode with 90 halves, and
    // colour scheme 5 as window colour 170,170,180.
    window->CmbBoxTime->setCurrentIndex(1);
    window->CmbBoxTimeChange();
    state->ColorScheme = 5;
    ASSERT_TRUE(window->close());
    EXPECT_TRUE(dialogs.calls.empty()) << "no question when not recording";
    EXPECT_TRUE(fs::exists(system.programPathValue + ".INI"));

    Open();
    EXPECT_EQ(window->CmbBoxTime->currentText(), "Loop 3 min");
    EXPECT_TRUE(state->LoopMode);
    EXPECT_EQ(state->LoopHalves, 90);
    EXPECT_EQ(state->WindowColor, (Rgb{170, 170, 180}));
}

// Each change of a setting is in the settings file at once, not only at
// close, so that a run that never reaches its close keeps them.
TEST_F(RecorderWindow, EveryChangeOfASetting_IsInTheSettingsFileAtOnce) {
    // keptIndex rereads the INI into a fresh SharedState each time. This shows what is on disk
    // now, not what the window holds.
    const std::string ini = system.programPathValue + ".INI";
    SharedState kept;
    const auto keptIndex = [&] {
        kept = SharedState{};
        return ReadSettings(kept, ini).recordingModeIndex;
    };

    window->CmbBoxTime->setCurrentIndex(2);
    window->CmbBoxTimeChange();
    EXPECT_EQ(keptIndex(), 2) << "recording mode";

    // Runs inside the colour picker's modal loop opened by menuSkin. Clicking the third shape must
    // store scheme 3.
    QTimer::singleShot(0, window.get(), [] {
        auto* picker = dynamic_cast<TFormColors*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        QTest::mouseClick(picker->Shapes[2], Qt::LeftButton);
    });
    window->menuSkin->trigger();
    keptIndex();
    EXPECT_EQ(kept.ColorScheme, 3) << "colour scheme";

    // Runs inside the modal save settings dialog. Index 1 of the WAV rate box must be stored as
    // 22050 Hz.
    QTimer::singleShot(0, window.get(), [this] {
        auto& settings = window->SaveSettings();
        settings.PControlFormat->setCurrentWidget(settings.TSheetWav);
        settings.CBoxWavSpsIn->setCurrentIndex(1);
        settings.close();
    });
    window->menuSaveSettings->trigger();
    keptIndex();
    EXPECT_TRUE(kept.SaveFormat.Wav) << "save format";
    EXPECT_EQ(kept.SaveFormat.SamplePerSecond, 22050u) << "save format";

    StartMonitoring();
    window->BtnRecordClick();
    Run(1000);
    window->BtnStopClick();
    fs::create_directories(folder / "takes");
    // The Save As answer is queued before the menu runs it. Only the chosen file's folder is
    // checked in the settings.
    dialogs.saveAnswers.push_back(Dialogs::SaveAnswer{(folder / "takes" / "take.wav").string(), 1});
    window->menuSaveAs->trigger();
    keptIndex();
    EXPECT_EQ(kept.OutputFolder, (folder / "takes").string()) << "folder of a save";

    fs::create_directories(folder / "edits");
    dialogs.saveAnswers.push_back(Dialogs::SaveAnswer{(folder / "edits" / "edit.wav").string(), 1});
    std::uint32_t rateKeptFromTheEditor = 0;
    // The outer call runs inside the editor's modal loop. The inner one runs inside the save
    // settings dialog opened from the editor, where index 2 must be stored as 11025 Hz while the
    // editor is still open.
    QTimer::singleShot(0, window.get(), [&] {
        QTimer::singleShot(0, window.get(), [this] {
            window->SaveSettings().CBoxWavSpsIn->setCurrentIndex(2);
            window->SaveSettings().close();
        });
        window->Editor().menuSaveSettings->trigger();
        keptIndex();
        rateKeptFromTheEditor = kept.SaveFormat.SamplePerSecond;
        window->Editor().menuSaveAll->trigger();
        window->Editor().close();
    });
    window->BtnEditClick();
    EXPECT_EQ(rateKeptFromTheEditor, 11025u) << "save format from the editor";
    keptIndex();
    EXPECT_EQ(kept.OutputFolder, (folder / "edits").string()) << "folder of the editor's save";
    EXPECT_TRUE(fs::exists(folder / "edits" / "edit.wav"));
}

TEST_F(RecorderWindow, HugeSettingsFile_StartsWithTheDefaultsAndSaysSoOnce) {
    window.reset();
    std::string text = "[Window Colors]\nColor=5\n;";
    // (1 << 20) + 1 = 1,048,577 bytes, one byte over 1 MiB. Its Color=5 must be ignored, so the
    // default scheme 1 remains.
    text.resize((1 << 20) + 1, 'x');
    std::ofstream(system.programPathValue + ".INI") << text;

    Open();
    // A single status tick must report the oversized file, and only once.
    window->TimerStatusTimer();

    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_NE(dialogs.messages()[0].find("larger than 1 MiB"), std::string::npos);
    EXPECT_EQ(state->ColorScheme, 1);
}

TEST_F(RecorderWindow, SettingsCannotBeWritten_ReportsTheFileAndStillCloses) {
    // A folder at the INI path makes saving the settings fail. Close must still succeed after
    // saying so.
    fs::create_directory(system.programPathValue + ".INI");
    EXPECT_TRUE(window->close());
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_NE(dialogs.messages()[0].find(".INI"), std::string::npos);
}

TEST_F(RecorderWindow, MinimisedWhileRecording_TitleShowsElapsedTimeUntilRestored) {
    StartMonitoring();
    window->BtnRecordClick();
    window->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(state->IsMinimised);
    Run(12500);
    // 12.5 s of ticks is shown as whole seconds, 00:00:12.
    EXPECT_EQ(window->windowTitle(), "00:00:12");

    window->setWindowState(Qt::WindowNoState);
    EXPECT_FALSE(state->IsMinimised);
    EXPECT_EQ(window->windowTitle(), "Tovrik Recorder");
}

// A message box of a status tick runs its own event loop. The box opens once
// the tick has returned, so the real status timer goes on ticking under it:
// the mode box is enabled again behind a stop's message, and a device that
// keeps failing is not reported twice.
class StatusTickMessages;

// cause is a member of the fixture that sets up one reason for a message. text is compared only as
// the message's beginning.
struct StatusTickMessage {
    const char* name;
    void (StatusTickMessages::*cause)();
    std::string text; // how the message begins
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const StatusTickMessage& message, std::ostream* out) {
    *out << message.name;
}

class StatusTickMessages : public RecorderWindow,
                           public testing::WithParamInterface<StatusTickMessage> {
public:
    // Each cause leaves the next status tick to raise the message. DeviceFailsToOpen does so
    // without recording.
    void DiskNearlyFull() {
        RecordThreeSeconds();
        system.freeBytesValue = 99 * std::int64_t{BytesPerSecond};
    }
    void TenHours() {
        RecordThreeSeconds();
        state->QueuedBlocks += MaxRecordingBlocks;
    }
    void DeviceFailsToOpen() {
        device.setOpenResult(7);
        device.setErrorText(7, "The device is busy.");
    }

protected:
    void RecordThreeSeconds() {
        StartMonitoring();
        window->BtnRecordClick();
        Run(3000);
        ASSERT_TRUE(state->Recorder.IsRecording());
    }

    // Runs the real status timer until a message box opens and counts its
    // ticks while the box is shown, up to three.
    int TicksUnderTheBox() {
        // whileMessageShown runs while the message is up. Its own event loop counts status
        // timeouts until three, or gives up after 3 s, and then records whether the mode box was
        // enabled at that moment.
        int ticks = 0;
        dialogs.whileMessageShown = [&](const std::string&) {
            QEventLoop box;
            const QMetaObject::Connection counting =
                QObject::connect(window->TimerStatus, &QTimer::timeout, [&] {
                    if (++ticks == 3)
                        box.quit();
                });
            QTimer::singleShot(3000, &box, &QEventLoop::quit);
            box.exec();
            QObject::disconnect(counting);
            modeBoxEnabledUnderTheBox = window->CmbBoxTime->isEnabled();
        };
        // The capture timer is stopped so that only the real status timer drives. At 5 ms, three
        // ticks fit well within the 3 s limit.
        window->TimerRec->stop();
        window->TimerStatus->start(5);
        QEventLoop program;
        QTimer::singleShot(6000, &program, &QEventLoop::quit);
        QTimer poll;
        // Polling every millisecond ends the outer loop once a message is recorded. This happens
        // after the box has been closed, since the hook returns first. The 6 s timer stops a run
        // where no message comes.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!dialogs.messages().empty())
                program.quit();
        });
        poll.start(1);
        program.exec();
        return ticks;
    }

    bool modeBoxEnabledUnderTheBox = false;
};

TEST_P(StatusTickMessages, TheStatusTimerKeepsTickingWhileTheBoxIsOpen) {
    (this->*GetParam().cause)();

    // Three ticks under the box prove the timer kept running. One message in total shows that
    // those ticks raised no second one.
    EXPECT_EQ(TicksUnderTheBox(), 3);
    EXPECT_TRUE(modeBoxEnabledUnderTheBox);
    const std::vector<std::string> shown = dialogs.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].starts_with(GetParam().text)) << shown[0];
}

INSTANTIATE_TEST_SUITE_P(
    Causes, StatusTickMessages,
    testing::Values(StatusTickMessage{"DiskNearlyFull", &StatusTickMessages::DiskNearlyFull,
                                      "There is no space on drive "},
                    StatusTickMessage{"TenHours", &StatusTickMessages::TenHours,
                                      "Recording was stopped"},
                    StatusTickMessage{"DeviceFailsToOpen", &StatusTickMessages::DeviceFailsToOpen,
                                      "The device is busy."}),
    [](const testing::TestParamInfo<StatusTickMessage>& info) { return info.param.name; });

// The mixer button shows its picture, the knobs of its faders, beside its
// caption.
TEST_F(RecorderWindow, MixerButton_ShowsAMixerPictureBesideItsCaption) {
    const QImage button = window->BtnVolume->grab().toImage();
    int knobPixels = 0;
    for (int y = 0; y < button.height(); ++y)
        for (int x = 0; x < button.width(); ++x)
            knobPixels += button.pixelColor(x, y) == QColor(80, 200, 80) ? 1 : 0;

    EXPECT_GE(knobPixels, 3);
    EXPECT_EQ(window->BtnVolume->text(), "Control");
}

// The first column in from..to where the picture shows dark text.
int FirstTextColumn(const QImage& picture, int from, int to) {
    // A column holds text if any pixel in rows 3 to height − 4 has a grey level below 110. The
    // edge rows are skipped. The result is −1 if no column in from..to qualifies.
    for (int x = from; x <= to; ++x)
        for (int y = 3; y < picture.height() - 3; ++y)
            if (qGray(picture.pixel(x, y)) < 110)
                return x;
    return -1;
}

// The panels' borders lie at 140, 250 and 365; each text starts just inside
// its panel, not shifted by the status bar's own margins and spacing.
TEST_F(RecorderWindow, StatusPanels_TextsStartJustInsideTheirBorders) {
    StartMonitoring();
    window->BtnRecordClick();
    // Half a second of recording fills all four panels with text.
    Run(500);

    const QImage bar = window->statusBar()->grab().toImage();
    const std::array<int, 4> borders{0, 140, 250, 365};
    for (int panel = 0; panel < 4; ++panel) {
        ASSERT_FALSE(window->PanelText(panel).isEmpty()) << "panel " << panel;
        const int border = borders[static_cast<std::size_t>(panel)];
        const int text = FirstTextColumn(bar, border, border + 20);
        EXPECT_GE(text, border + 1) << "panel " << panel;
        // The text must begin 1 to 4 pixels right of its border. For panel 1 that is columns 141
        // to 144.
        EXPECT_LE(text, border + 4) << "panel " << panel;
    }
}

TEST_F(RecorderWindow, OpensCentredOnTheScreen) {
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_EQ(window->frameGeometry().center(), screen.center());
}

TEST_F(RecorderWindow, F10_OpensTheFirstMenuOfTheMenuBar) {
    // Key events only reach menus of the active window, so activation is awaited first.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F10);
    EXPECT_EQ(window->menuBar()->activeAction(), window->menuFile->menuAction());
    EXPECT_EQ(QApplication::activePopupWidget(), window->menuFile);
    window->menuFile->close();
}

TEST_F(RecorderWindow, Keys_CtrlRRecordsAndCtrlPeriodOrEscapeStops) {
    StartMonitoring();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The focus may be anywhere in the window, here on the mode box.
    window->CmbBoxTime->setFocus();
    // Each stop key is tried in turn after a fresh Ctrl+R from the focused mode box. The second
    // Ctrl+R meets the first recording unsaved, so it asks.
    for (const QKeySequence& stop :
         {QKeySequence(Qt::CTRL | Qt::Key_Period), QKeySequence(Qt::Key_Escape)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
        ASSERT_TRUE(state->Recorder.IsRecording()) << stop.toString().toStdString();
        Run(1000);
        // The first key combination of the sequence gives the key and modifiers to press.
        const QKeyCombination keys = stop[0];
        QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
        EXPECT_FALSE(state->Recorder.IsRecording()) << stop.toString().toStdString();
        EXPECT_GE(state->LengthBlocks, 9u) << stop.toString().toStdString();
        EXPECT_TRUE(window->PanelText(2).startsWith("End - "));
    }
    // Only the second Record asked, about the first recording (discarded).
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, ScriptedDialogs::Kind::AskSaveDiscardCancel);
}

TEST_F(RecorderWindow, AltAndAMenusLetterOpensIt) {
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Each Alt+letter must open its own menu as the active popup. The menu is then closed so the
    // next case starts clean.
    const struct {
        Qt::Key letter;
        QMenu* menu;
    } cases[] = {{Qt::Key_F, window->menuFile},
                 {Qt::Key_O, window->menuOptions},
                 {Qt::Key_H, window->menuHelp}};
    for (const auto& c : cases) {
        QTest::keyClick(window.get(), c.letter, Qt::AltModifier);
        EXPECT_EQ(QApplication::activePopupWidget(), c.menu) << c.menu->title().toStdString();
        c.menu->close();
    }
}

TEST_F(RecorderWindow, MixerButton_StartsTheFirstInstalledMixerUnlessRecording) {
    // Each case removes the programs in front of it. This shows the order pavucontrol,
    // pavucontrol-qt, gnome-control-center, systemsettings, each started with its own arguments.
    const struct {
        std::set<std::string> installed;
        std::string started;
    } cases[] = {
        {{"pavucontrol", "pavucontrol-qt", "gnome-control-center", "systemsettings"},
         "pavucontrol --tab=4"},
        {{"pavucontrol-qt", "gnome-control-center"}, "pavucontrol-qt"},
        {{"gnome-control-center", "systemsettings"}, "gnome-control-center sound"},
        {{"systemsettings"}, "systemsettings kcm_pulseaudio"},
    };
    StartMonitoring();
    for (const auto& c : cases) {
        dialogs.calls.clear();
        dialogs.installedPrograms = c.installed;
        window->BtnVolumeClick();
        const ScriptedDialogs::Call started{ScriptedDialogs::Kind::StartProgram, {c.started}};
        EXPECT_EQ(dialogs.calls, std::vector{started}) << c.started;
    }

    dialogs.calls.clear();
    // Once recording has started, the mixer button must start nothing and say nothing.
    window->BtnRecordClick();
    window->BtnVolumeClick();
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(RecorderWindow, MixerButton_SaysSoWhenNoMixerIsInstalledOrItCannotStart) {
    StartMonitoring();
    window->BtnVolumeClick();
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_NE(dialogs.messages()[0].find("No sound mixer is installed"), std::string::npos);

    dialogs.installedPrograms = {"pavucontrol"};
    // pavucontrol counts as installed but fails to start. The message names the full command line.
    dialogs.startProgramResults = {false};
    window->BtnVolumeClick();
    EXPECT_EQ(dialogs.messages().back(), "Cannot start pavucontrol --tab=4");
}

TEST_F(RecorderWindow, Edit_OpensTheEditorWithTheDeviceClosedAndResumesMonitoringAfterwards) {
    StartMonitoring();
    window->BtnRecordClick();
    Run(1000);
    window->BtnStopClick();
    const std::uint32_t recorded = state->LengthBlocks;
    ASSERT_GT(recorded, 0u);

    bool editorShown = false;
    bool inputClosed = false;
    std::uint32_t editorLength = 0;
    // Runs inside the editor's modal loop. Two seconds of ticks, with a device change visible to
    // the status timer, must still leave the input closed while the editor is open.
    QTimer::singleShot(0, window.get(), [&] {
        editorShown = window->Editor().isVisible();
        // Even a device change seen by the status timer does not reopen it.
        device.setDeviceName("USB Microphone");
        Run(2000);
        inputClosed = !state->Recorder.InputOpen();
        editorLength = window->Editor().Document().Segments.Current().LevelLength;
        window->Editor().close();
    });
    window->BtnEditClick();

    EXPECT_TRUE(editorShown);
    EXPECT_TRUE(inputClosed);
    EXPECT_EQ(editorLength, recorded);
    EXPECT_TRUE(state->Recorder.InputOpen());
    EXPECT_EQ(state->LengthBlocks, recorded);
    // After the editor the time read-outs and the start and end panels are reset, and the editor's
    // work files are gone.
    EXPECT_EQ(window->LabTime->text(), "00:00:00");
    EXPECT_EQ(window->LabTime0->text(), "00:00:00");
    EXPECT_EQ(window->PanelText(1), "");
    EXPECT_EQ(window->PanelText(2), "");
    EXPECT_FALSE(fs::exists(WorkFile("Edit.raw")));
    EXPECT_FALSE(fs::exists(WorkFile("Clp.raw")));
}

TEST_F(RecorderWindow, EditWithAFoundRecordingLoaded_EditsItAndKeepsTheCaptureAfterwards) {
    StartMonitoring();
    window->BtnRecordClick();
    Run(1000);
    window->BtnStopClick();
    const std::uint32_t recorded = state->LengthBlocks;
    const std::vector<char> captured = ReadFile(WorkFile("Tovrik.raw"));
    {
        // A 25-Block file named test with every byte 7. The editor offers it, and Load must edit
        // it instead of the 10-Block capture.
        std::ofstream test(WorkFile("test"), std::ios::binary);
        const std::vector<char> block(BlockBytes, 7);
        for (int b = 0; b < 25; ++b)
            test.write(block.data(), block.size());
    }

    std::uint32_t editedLength = 0;
    QTimer::singleShot(0, window.get(), [&] {
        auto* offer = qobject_cast<TFormInfo*>(QApplication::activeModalWidget());
        ASSERT_NE(offer, nullptr);
        offer->BtnLoadClick();
        QTimer::singleShot(0, window.get(), [&] {
            editedLength = window->Editor().Document().Segments.Current().LevelLength;
            window->Editor().close();
        });
    });
    window->BtnEditClick();

    EXPECT_EQ(editedLength, 25u);
    EXPECT_EQ(state->CaptureFileName, WorkFile("Tovrik.raw").string());
    EXPECT_EQ(state->LengthBlocks, recorded);
    EXPECT_EQ(ReadFile(WorkFile("Tovrik.raw")), captured);
    EXPECT_TRUE(fs::exists(WorkFile("test")));
    // Tovrik.spv gets 8 bytes for each of the 25 Blocks loaded.
    EXPECT_EQ(fs::file_size(WorkFile("Tovrik.spv")), 25u * 8);
}

// A capture file in which Block b holds left samples b and right samples -b,
// made the recording of the window.
class RecorderSaveAs : public RecorderWindow {
protected:
    // Saves go to the temporary folder as WAV only.
    RecorderSaveAs() {
        state->OutputFolder = folder.path().string();
        SaveFormatSettings wav;
        wav.Wav = true;
        wav.MP3 = false;
        state->SaveFormat = wav;
    }

    // Makes a recording without the device. Block b holds constant samples b and −b, is read
    // through a file stream, and is counted as both recorded and shown.
    void Recorded(std::uint32_t blocks) {
        const fs::path path = folder / "capture.raw";
        {
            std::ofstream file(path, std::ios::binary);
            for (std::uint32_t b = 1; b <= blocks; ++b)
                file.write(reinterpret_cast<const char*>(NumberedBlock(b).data()), BlockBytes);
        }
        state->AudioStream = std::make_unique<FileStream>(path.string(), FileStream::Mode::Read);
        state->LengthBlocks = blocks;
        state->BlocksShown = blocks;
    }

    static std::vector<std::uint8_t> NumberedBlock(std::uint32_t b) {
        return test::ConstantBlock(static_cast<std::int16_t>(b), static_cast<std::int16_t>(-b));
    }

    // The data of a 44100 Hz stereo 16-bit WAV file as its Block numbers.
    static std::vector<std::uint32_t> BlocksIn(const fs::path& path) {
        const std::vector<char> file = ReadFile(path);
        std::vector<std::uint32_t> blocks;
        // Skips the 44-byte header and reads each whole Block. Its first left sample gives the
        // number, and the whole Block must equal that numbered Block. A partial Block at the end
        // is ignored.
        for (std::size_t at = 44; at + BlockBytes <= file.size(); at += BlockBytes) {
            std::int16_t left = 0;
            std::memcpy(&left, file.data() + at, 2);
            blocks.push_back(static_cast<std::uint32_t>(left));
            EXPECT_EQ(std::memcmp(file.data() + at, NumberedBlock(left).data(), BlockBytes), 0);
        }
        return blocks;
    }

    // Queues the save dialog's answer for the given name in the folder and returns that path.
    fs::path Choose(const char* name) {
        const fs::path path = folder / name;
        dialogs.saveAnswers.push_back(Dialogs::SaveAnswer{path.string(), 1});
        return path;
    }
};

TEST_F(RecorderSaveAs, SavesTheRecordingAsCaptured_EvenAfterTheEditorChangedItsDocument) {
    Recorded(6);
    // Changes the editor's document to 2 Blocks. Save As from the window must still write all 6
    // captured Blocks.
    window->Editor().Document().Segments.BuildLevelZero(2, false, 0);
    const fs::path take = Choose("take.wav");
    window->menuSaveAs->trigger();
    EXPECT_EQ(BlocksIn(take), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(state->OutputFolder, folder.path().string());
    EXPECT_FALSE(window->FormProgress().isVisible());
}

TEST_F(RecorderSaveAs, OntoTheRecordingItself_IsRefusedAndTheRecordingStays) {
    Recorded(6);
    // A hard link is a second name for the same file. Both the real name and the link must be
    // refused, with the capture unchanged.
    fs::create_hard_link(folder / "capture.raw", folder / "linked.wav");
    for (const char* name : {"capture.raw", "linked.wav"}) {
        SCOPED_TRACE(name);
        dialogs.calls.clear();
        const fs::path output = Choose(name);

        window->menuSaveAs->trigger();

        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_EQ(dialogs.messages()[0], "Cannot save to \"" + output.string() + "\": it is \"" +
                                             state->CaptureFileName +
                                             "\", which holds the audio being saved.");
        EXPECT_EQ(fs::file_size(folder / "capture.raw"), 6u * BlockBytes);
        EXPECT_FALSE(window->FormProgress().isVisible());
    }
}

TEST_F(RecorderSaveAs, LoopThatWrapped_SavesTheOldestAudioFirst) {
    Recorded(10);
    state->LoopMode = true;
    // In a ring of 10 whose newest Block is 4, the oldest is 5, so the save runs 5..10 and then
    // 1..4.
    state->BlocksShown = 4; // the ring's newest Block is 4
    const fs::path take = Choose("loop.wav");
    window->menuSaveAs->trigger();
    EXPECT_EQ(BlocksIn(take), (std::vector<std::uint32_t>{5, 6, 7, 8, 9, 10, 1, 2, 3, 4}));
}

TEST_F(RecorderSaveAs, WavOfFourGigabytes_IsRefusedLikeInTheEditor) {
    // A stream of this many Blocks with no bytes behind it. The size check must refuse it before
    // any save dialog opens.
    state->AudioStream = test::MemoryStream::WithoutData(std::int64_t{243481} * BlockBytes);
    state->LengthBlocks = 243481;
    window->menuSaveAs->trigger();
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"File size is more 4GB!"});
    for (const auto& call : dialogs.calls)
        EXPECT_NE(call.kind, ScriptedDialogs::Kind::SaveFile);
}

TEST_F(RecorderSaveAs, WhileSaving_RecordEditAndClosingAreRefused) {
    StartMonitoring();
    Recorded(30);
    const fs::path take = Choose("take.wav");
    bool refused = false;
    // Runs while the save is in progress. Record, Edit and close must all be refused, and the save
    // must still write all 30 Blocks.
    QTimer::singleShot(0, window.get(), [&] {
        window->BtnRecordClick();
        window->BtnEditClick();
        refused =
            !window->close() && !state->Recorder.IsRecording() && !window->Editor().isVisible();
    });
    window->menuSaveAs->trigger();
    EXPECT_TRUE(refused);
    EXPECT_EQ(BlocksIn(take).size(), 30u);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(RecorderSaveAs, SaveSettings_TheNextSaveDialogShowsTheChosenFormat) {
    // Starts from default save settings, so the filter shown afterwards comes from the dialog's
    // choices: 22050 Hz, 8 bit, mono.
    state->SaveFormat = SaveFormatSettings{};
    QTimer::singleShot(0, window.get(), [this] {
        auto& settings = window->SaveSettings();
        settings.PControlFormat->setCurrentWidget(settings.TSheetWav);
        settings.CBoxWavSpsIn->setCurrentIndex(1);
        settings.CBoxWavChannel->setCurrentIndex(1);
        settings.CBoxWavBits->setCurrentIndex(1);
        settings.close();
    });
    window->menuSaveSettings->trigger();
    EXPECT_EQ(window->SaveDialog1.filter, "22050Hz 8bit mono (*.wav)|*.WAV");
    EXPECT_EQ(window->SaveDialog1.defaultExtension, "wav");
}

// A recorder started on the capture file that a crashed run left behind:
// Blocks 1..5 and the first bytes of a sixth.
class RecorderAfterCrash : public RecorderSaveAs {
protected:
    // The window is reset before the leftover is written so the next start finds it. The WAV
    // settings are set after Open because Open replaces state.
    RecorderAfterCrash() {
        window.reset();
        fs::create_directories(WorkFile("").parent_path());
        {
            std::ofstream file(WorkFile("Tovrik.raw"), std::ios::binary);
            for (std::uint32_t b = 1; b <= 5; ++b)
                file.write(reinterpret_cast<const char*>(NumberedBlock(b).data()), BlockBytes);
            // Only 100 bytes of a sixth Block, which is a partial Block as a crash leaves it.
            file.write(reinterpret_cast<const char*>(NumberedBlock(6).data()), 100);
        }
        Open();
        state->OutputFolder = folder.path().string();
        SaveFormatSettings wav;
        wav.Wav = true;
        wav.MP3 = false;
        state->SaveFormat = wav;
    }

    // Lets the window offer the kept recording and answers the offer.
    void Answer(bool load) {
        // The answer is scheduled before processEvents, so it runs once the window's start-up
        // shows the offer.
        QTimer::singleShot(0, window.get(), [this, load] {
            auto* offer = qobject_cast<TFormInfo*>(QApplication::activeModalWidget());
            ASSERT_NE(offer, nullptr) << "the kept recording is offered at start";
            if (load)
                offer->BtnLoadClick();
            else
                offer->BtnDiscardClick();
        });
        QCoreApplication::processEvents();
    }

    // The one kept recording in the work folder.
    fs::path Kept() const {
        // Returns the first file in the work folder whose name begins with "Tovrik-", or an empty
        // path if there is none.
        for (const auto& entry : fs::directory_iterator(WorkFile("").parent_path()))
            if (entry.path().filename().string().starts_with("Tovrik-"))
                return entry.path();
        return {};
    }
};

TEST_F(RecorderAfterCrash, Load_MakesTheKeptFileTheRecordingWhichSaveAsWritesAndRecordLeavesAlone) {
    Answer(true);
    const fs::path kept = Kept();
    ASSERT_FALSE(kept.empty());
    const std::vector<char> keptBytes = ReadFile(kept);
    // The kept file keeps the partial sixth Block's bytes, but the length counts only the 5
    // complete Blocks.
    EXPECT_EQ(keptBytes.size(), 5 * BlockBytes + 100);
    EXPECT_FALSE(fs::exists(WorkFile("Tovrik.raw")));
    EXPECT_EQ(state->CaptureFileName, kept.string());
    EXPECT_EQ(state->LengthBlocks, 5u);
    // Peak table index b belongs to Block b. Block 3 has left peak 3 and Block 5 has right minimum
    // −5.
    EXPECT_EQ(state->BlockPeakTables[3].MaxLeft, 3);
    EXPECT_EQ(state->BlockPeakTables[5].MinRight, -5);
    EXPECT_TRUE(dialogs.messages().empty());

    const fs::path take = Choose("take.wav");
    window->menuSaveAs->trigger();
    EXPECT_EQ(BlocksIn(take), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));

    StartMonitoring();
    window->BtnRecordClick();
    Run(1000);
    window->BtnStopClick();
    // A new recording goes back under the capture name and must not touch the loaded kept file.
    EXPECT_EQ(state->CaptureFileName, WorkFile("Tovrik.raw").string());
    EXPECT_EQ(fs::file_size(WorkFile("Tovrik.raw")),
              std::uintmax_t{state->LengthBlocks} * BlockBytes);
    ASSERT_TRUE(window->close());
    EXPECT_EQ(ReadFile(kept), keptBytes) << "never written, never deleted";
}

TEST_F(RecorderAfterCrash, LoadedAndNeverSaved_ClosingAsksUntilSaveAsWroteItWhole) {
    Answer(true);
    // While the loaded recording is unsaved, a Cancel answer keeps the window open. After a
    // complete Save As, close asks nothing.
    dialogs.unsavedAnswers = {Dialogs::UnsavedAnswer::Cancel};
    EXPECT_FALSE(window->close());
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, ScriptedDialogs::Kind::AskSaveDiscardCancel);

    Choose("take.wav");
    window->menuSaveAs->trigger();
    dialogs.calls.clear();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(RecorderAfterCrash, Load_ShowsTheRecordingsLengthInTheTimeReadOutAsAfterAStop) {
    window.reset();
    // Another run left 12.5 seconds; the read-out counts whole seconds.
    std::ofstream(WorkFile("Tovrik.raw"), std::ios::binary).close();
    // A file of 125 zero-filled Blocks.
    fs::resize_file(WorkFile("Tovrik.raw"), std::uintmax_t{125} * BlockBytes);
    Open();
    Answer(true);

    ASSERT_EQ(state->LengthBlocks, 125u);
    EXPECT_EQ(window->LabTime->text(), "00:00:12");
    EXPECT_EQ(window->LabTime0->text(), "00:00:12");
}

TEST_F(RecorderAfterCrash, Discard_SaysWhereTheRecordingWasKeptAndLeavesItThere) {
    Answer(false);
    const fs::path kept = Kept();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(dialogs.messages(),
              std::vector<std::string>{"The recording was kept in " + kept.string()});
    EXPECT_NE(state->CaptureFileName, kept.string());
    ASSERT_TRUE(window->close());
    EXPECT_EQ(fs::file_size(kept), 5 * BlockBytes + 100);
}

// Ways a running recording loses input, and what the window says after Stop.
struct InputLossCase {
    // lose acts on the device mid-recording. lostFrames is the one gap expected in the file, and
    // message is what Stop shows.
    const char* name;
    std::function<void(SimulatedWaveIn&)> lose;
    std::uint64_t lostFrames;
    const char* message;
};

class RecorderInputLoss : public RecorderWindow,
                          public testing::WithParamInterface<InputLossCase> {};

TEST_P(RecorderInputLoss, AfterStop_SaysHowMuchWasLostAndTheFileKeepsTheRestInOrder) {
    StartMonitoring();
    window->BtnRecordClick();
    Run(3000);
    GetParam().lose(device);
    Run(3000);
    EXPECT_TRUE(dialogs.messages().empty()) << "nothing is said while recording";
    window->BtnStopClick();

    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{GetParam().message});
    // Frame numbers of the counting signal at each Block's start: one step
    // of a Block everywhere, but one jump over the lost input.
    const std::vector<char> file = ReadFile(WorkFile("Tovrik.raw"));
    // Six seconds of recording leave at least 60 Blocks.
    ASSERT_GE(file.size(), 60 * BlockBytes);
    std::vector<std::uint64_t> jumps;
    std::uint64_t previous = 0;
    for (std::size_t at = 0; at + BlockBytes <= file.size(); at += BlockBytes) {
        std::uint16_t samples[2];
        std::memcpy(samples, &file[at], 4);
        // Joins the two 16-bit samples into the frame count, left as the low half and right as the
        // high half. For example, left 0x0010 and right 0x0001 give frame 65552.
        const std::uint64_t frame = samples[0] | (std::uint64_t{samples[1]} << 16);
        if (at > 0 && frame != previous + FramesPerBlock) {
            ASSERT_GT(frame, previous) << "Block " << at / BlockBytes << " out of order";
            // A gap is the frames beyond one Block step. The test expects exactly one gap, and it
            // must equal lostFrames.
            jumps.push_back(frame - previous - FramesPerBlock);
        }
        previous = frame;
    }
    EXPECT_EQ(jumps, std::vector<std::uint64_t>{GetParam().lostFrames});
}

INSTANTIATE_TEST_SUITE_P(
    Losses, RecorderInputLoss,
    testing::Values(
        InputLossCase{"ProcessHeldForOneSecond",
                      [](SimulatedWaveIn& device) { device.holdInput(1000); }, 44100,
                      "Input lost during recording: 1.0 s in 1 place (first at 00:00:03)."},
        // Thirty Blocks of the ring were free: three seconds wait, and the
        // input of the five seconds and of the next tick's 100 ms that do not
        // fit is lost.
        InputLossCase{"WindowStalledForFiveSeconds",
                      [](SimulatedWaveIn& device) { device.advance(5000); }, 92610,
                      "Input lost during recording: 2.1 s in 1 place (first at 00:00:06)."}),
    [](const testing::TestParamInfo<InputLossCase>& info) { return info.param.name; });

TEST_F(RecorderWindow, SessionEndsWhileRecording_StopsWithoutAskingAndTheNextStartOffersIt) {
    StartMonitoring();
    window->BtnRecordClick();
    Run(2500);

    // Ending the session must stop and keep all 25 Blocks without any dialog.
    window->SessionEnding();

    EXPECT_FALSE(state->Recorder.IsRecording());
    EXPECT_EQ(state->LengthBlocks, 25u);
    const std::vector<char> recorded = ReadFile(WorkFile("Tovrik.raw"));
    EXPECT_EQ(recorded.size(), 25 * BlockBytes);
    ASSERT_TRUE(window->close());
    EXPECT_TRUE(dialogs.calls.empty()) << "nobody can answer while the session ends";
    EXPECT_EQ(ReadFile(WorkFile("Tovrik.raw")), recorded);

    bool offered = false;
    Open();
    QTimer::singleShot(0, window.get(), [&] {
        auto* offer = qobject_cast<TFormInfo*>(QApplication::activeModalWidget());
        offered = offer != nullptr;
        if (offer)
            offer->BtnLoadClick();
    });
    QCoreApplication::processEvents();
    EXPECT_TRUE(offered);
    EXPECT_EQ(ReadFile(state->CaptureFileName), recorded);
    // The next start offers the file, and Load makes a copy under another name the recording,
    // holding the same bytes.
    EXPECT_NE(state->CaptureFileName, WorkFile("Tovrik.raw").string());
}

// Recording over, or closing the window with, a recording that was not
// saved whole: what each answer to the question leads to.
struct UnsavedRecordingCase {
    const char* name;
    // goesOn is whether close succeeds, or for Record whether recording starts.
    bool close; // else Record
    Dialogs::UnsavedAnswer answer;
    // What the save of a Save answer meets.
    enum class SaveMeets { Nothing, FileChosen, DialogCancelled, MissingFolder };
    SaveMeets save;
    bool goesOn;
};

class RecorderUnsaved : public RecorderWindow,
                        public testing::WithParamInterface<UnsavedRecordingCase> {};

TEST_P(RecorderUnsaved, AsksFirstAndGoesOnOnlyAfterDiscardOrACompleteSave) {
    using SaveMeets = UnsavedRecordingCase::SaveMeets;
    const UnsavedRecordingCase& c = GetParam();
    state->OutputFolder = folder.path().string();
    state->SaveFormat.Wav = true;
    state->SaveFormat.MP3 = false;
    StartMonitoring();
    window->BtnRecordClick();
    Run(2000);
    window->BtnStopClick();
    const std::vector<char> recorded = ReadFile(WorkFile("Tovrik.raw"));
    ASSERT_EQ(recorded.size(), 20 * BlockBytes);
    const fs::path take = folder / "take.wav";
    if (c.save == SaveMeets::FileChosen)
        dialogs.saveAnswers.push_back(Dialogs::SaveAnswer{take.string(), 1});
    if (c.save == SaveMeets::MissingFolder)
        dialogs.saveAnswers.push_back(Dialogs::SaveAnswer{(folder / "gone" / "t.wav").string(), 1});
    dialogs.unsavedAnswers = {c.answer};

    // Close is tried only in the close cases. Otherwise Record is pressed over the unsaved
    // recording.
    const bool closed = c.close ? window->close() : false;
    if (!c.close)
        window->BtnRecordClick();

    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(dialogs.calls[0], (ScriptedDialogs::Call{ScriptedDialogs::Kind::AskSaveDiscardCancel,
                                                       {"The recording has not been saved."}}));
    EXPECT_EQ(c.close ? closed : state->Recorder.IsRecording(), c.goesOn);
    if (c.save == SaveMeets::FileChosen) {
        const std::vector<char> saved = ReadFile(take);
        // A WAV of the capture is its 44-byte header followed by the raw bytes unchanged.
        ASSERT_EQ(saved.size(), 44 + recorded.size());
        EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), saved.begin() + 44));
    }
    // In every case where the action did not go on, the capture, its length and the next question
    // must all be as before.
    if (c.goesOn)
        return;
    // Nothing changed: the recording is there, and the next attempt asks again.
    EXPECT_EQ(ReadFile(WorkFile("Tovrik.raw")), recorded);
    EXPECT_EQ(state->LengthBlocks, 20u);
    dialogs.calls.clear();
    window->BtnRecordClick();
    EXPECT_EQ(dialogs.calls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RecorderUnsaved,
    testing::Values(UnsavedRecordingCase{"RecordCancel", false, Dialogs::UnsavedAnswer::Cancel,
                                         UnsavedRecordingCase::SaveMeets::Nothing, false},
                    UnsavedRecordingCase{"RecordDiscard", false, Dialogs::UnsavedAnswer::Discard,
                                         UnsavedRecordingCase::SaveMeets::Nothing, true},
                    UnsavedRecordingCase{"RecordSave", false, Dialogs::UnsavedAnswer::Save,
                                         UnsavedRecordingCase::SaveMeets::FileChosen, true},
                    UnsavedRecordingCase{"RecordSaveDialogCancelled", false,
                                         Dialogs::UnsavedAnswer::Save,
                                         UnsavedRecordingCase::SaveMeets::DialogCancelled, false},
                    UnsavedRecordingCase{"RecordSaveFails", false, Dialogs::UnsavedAnswer::Save,
                                         UnsavedRecordingCase::SaveMeets::MissingFolder, false},
                    UnsavedRecordingCase{"CloseCancel", true, Dialogs::UnsavedAnswer::Cancel,
                                         UnsavedRecordingCase::SaveMeets::Nothing, false},
                    UnsavedRecordingCase{"CloseDiscard", true, Dialogs::UnsavedAnswer::Discard,
                                         UnsavedRecordingCase::SaveMeets::Nothing, true},
                    UnsavedRecordingCase{"CloseSave", true, Dialogs::UnsavedAnswer::Save,
                                         UnsavedRecordingCase::SaveMeets::FileChosen, true},
                    UnsavedRecordingCase{"CloseSaveFails", true, Dialogs::UnsavedAnswer::Save,
                                         UnsavedRecordingCase::SaveMeets::MissingFolder, false}),
    [](const testing::TestParamInfo<UnsavedRecordingCase>& info) { return info.param.name; });

TEST_F(RecorderWindow, SavedRecording_RecordAndCloseGoOnWithoutAsking) {
    state->OutputFolder = folder.path().string();
    state->SaveFormat.Wav = true;
    state->SaveFormat.MP3 = false;
    StartMonitoring();
    window->BtnRecordClick();
    Run(2000);
    window->BtnStopClick();
    dialogs.saveAnswers.push_back(Dialogs::SaveAnswer{(folder / "take.wav").string(), 1});
    // A complete Save As marks the recording as saved, so the next Record asks nothing.
    window->menuSaveAs->trigger();
    dialogs.calls.clear();

    window->BtnRecordClick();
    EXPECT_TRUE(state->Recorder.IsRecording());
    Run(1000);
    window->BtnStopClick();
    EXPECT_EQ(dialogs.calls.size(), 0u);
    dialogs.unsavedAnswers = {Dialogs::UnsavedAnswer::Cancel};
    // The new 1-second recording is unsaved again, so close asks, and Cancel keeps the window.
    EXPECT_FALSE(window->close()) << "the new recording is not saved";
}

TEST_F(RecorderWindow, CloseWhileRecording_InterruptedRecordingCanStillBeKept) {
    StartMonitoring();
    window->BtnRecordClick();
    Run(2000);
    // Yes interrupts the recording, and then the unsaved question gets Cancel. The recording is
    // stopped but kept whole, and the window stays.
    dialogs.yesNoAnswers = {true};
    dialogs.unsavedAnswers = {Dialogs::UnsavedAnswer::Cancel};

    EXPECT_FALSE(window->close());

    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].kind, ScriptedDialogs::Kind::AskSaveDiscardCancel);
    EXPECT_FALSE(state->Recorder.IsRecording());
    EXPECT_GE(state->LengthBlocks, 20u);
    EXPECT_EQ(fs::file_size(WorkFile("Tovrik.raw")),
              std::uintmax_t{state->LengthBlocks} * BlockBytes);
}

TEST_F(RecorderWindow, AskedToEndWithTheEditorOpen_ClosesBothWithoutAskingAndKeepsTheRecording) {
    StartMonitoring();
    window->BtnRecordClick();
    Run(2000);
    window->BtnStopClick();
    const std::vector<char> recorded = ReadFile(WorkFile("Tovrik.raw"));
    bool editorWasOpen = false;
    // Runs inside the editor's modal loop. A deletion changes only the editor's document, and
    // EndPolitely must close both windows with no question. Tovrik.raw must stay as recorded and
    // Edit.raw must be removed.
    QTimer::singleShot(0, window.get(), [&] {
        TFormEdit& editor = window->Editor();
        editorWasOpen = editor.isVisible();
        state->SelStart = 2;
        state->SelEnd = 8;
        editor.menuDeleteClick();
        window->EndPolitely();
    });
    window->BtnEditClick();

    EXPECT_TRUE(editorWasOpen);
    EXPECT_FALSE(window->Editor().isVisible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_EQ(ReadFile(WorkFile("Tovrik.raw")), recorded);
    EXPECT_FALSE(fs::exists(WorkFile("Edit.raw")));
}

} // namespace
} // namespace tovrik
