// Tests of the found-recording dialog TFormInfo.

#include "recorder/capture/Info.h"

#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace tovrik {
namespace {

// Tests a dialog that offers to load a found recording or discard it, over a work folder whose
// two-Block capture is already open as the audio source. Each test builds fresh shared state, a
// scripted message sink and the dialog over both. The dialog then either runs modally with a
// button clicked from inside its event loop, or has a method called on it directly. The checks
// cover the dialog's fixed layout, its progress text, and whether the source file, stream, length,
// peak tables and the .spv file change. They also check which messages were reported.
void WriteFile(const std::filesystem::path& path, std::size_t size, char fill) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::vector<char> bytes(size, fill);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A work folder with a captured recording of two Blocks open as the capture
// source, and the dialog over it.
class InfoTest : public testing::Test {
protected:
    InfoTest() {
        // The transfer and peak buffers are sized before the dialog is used, so a load can fill
        // them; the load test reads peak entry 10 from this table.
        state.TransferBuffer.assign(CaptureBufferCount * BlockBytes, 0);
        state.BlockPeakTables.assign(PeakTableSize, BlockExtremes{});
        state.CaptureFileName = (dir / "Tovrik.raw").string();
        state.SpvFileName = (dir / "Tovrik.spv").string();
        state.TestFileName = (dir / "test").string();
        // The capture holds exactly two Blocks, which is the length 2 that the tests expect to
        // come back after a discard, a failed load or a return to the capture.
        WriteFile(dir / "Tovrik.raw", 2 * BlockBytes, 0x11);
        state.AudioStream =
            std::make_unique<FileStream>(state.CaptureFileName, FileStream::Mode::ReadWrite);
        state.LengthBlocks = 2;
    }

    // Runs the dialog modally; `act` runs once its event loop is up.
    int ExecAndThen(const std::function<void()>& act) {
        // A zero-delay single shot only fires once exec has started its loop. Because it is tied
        // to the form, it is dropped if the form goes away first.
        QTimer::singleShot(0, &form, act);
        return form.exec();
    }

    // Declaration order matters: the form is built last from the state and the message sink, and
    // it is destroyed first.
    test::TempDir dir;
    SharedState state;
    test::ScriptedDialogs dialogs;
    TFormInfo form{state, dialogs};
};

TEST_F(InfoTest, Window_HasItsCaptionSizeControlsAndHiddenProgress) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tovrik Recorder"));
    EXPECT_EQ(form.minimumSize(), QSize(341, 179));
    EXPECT_EQ(form.maximumSize(), QSize(341, 179));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_EQ(form.font().pixelSize(), 11);

    struct Control {
        QWidget* widget;
        QString caption;
        QRect place;
    };
    const std::vector<Control> controls{
        {form.LabMessage, QStringLiteral("Tovrik Recorder发现录制波形:"), QRect(44, 20, 245, 13)},
        {form.LabQuestion, QStringLiteral("怎样处理录制波形?"), QRect(52, 62, 234, 13)},
        {form.BtnDiscard, QStringLiteral("放弃"), QRect(68, 106, 75, 23)},
        {form.BtnLoad, QStringLiteral("加载"), QRect(204, 108, 75, 23)},
    };
    // The trace names the caption, so a failed geometry or text check shows which control it came
    // from.
    for (const Control& control : controls) {
        SCOPED_TRACE(control.caption.toStdString());
        EXPECT_EQ(control.widget->geometry(), control.place);
        // Labels and buttons both carry text but through different classes, so the cast decides
        // which text() is compared.
        const auto* label = qobject_cast<QLabel*>(control.widget);
        const auto* button = qobject_cast<QPushButton*>(control.widget);
        EXPECT_EQ(label ? label->text() : button->text(), control.caption);
    }
    EXPECT_FALSE(form.BtnLoad->icon().isNull());
    EXPECT_FALSE(form.BtnDiscard->icon().isNull());

    EXPECT_TRUE(form.LabProgress->isHidden());
    EXPECT_EQ(form.LabProgress->pos(), QPoint(6, 144));
    EXPECT_TRUE(form.ProgressBar1->isHidden());
    EXPECT_EQ(form.ProgressBar1->geometry(), QRect(4, 161, 331, 17));
    EXPECT_EQ(form.ProgressBar1->minimum(), 0);
    EXPECT_EQ(form.ProgressBar1->maximum(), 100);
    // The refresh timer is already running when the dialog is built, before any scan starts.
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 100);
}

TEST_F(InfoTest, Timer1Timer_ShowsProgressAsTextWithOneDecimalAndRoundedBar) {
    struct Case {
        float percent;
        const char* text;
        int bar;
    };
    // The bar values show halves rounding to even: 2.5 gives 2 and 3.5 gives 4. 99.96 shows the
    // one-decimal text rounding up to "100.0%" while the bar reaches 100.
    const Case cases[] = {
        {45.3f, "Loading...45.3%", 45},    {0.0f, "Loading...0.0%", 0},
        {2.5f, "Loading...2.5%", 2},       {3.5f, "Loading...3.5%", 4},
        {99.96f, "Loading...100.0%", 100}, {100.0f, "Loading...100.0%", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        state.ProgressPercent = c.percent;

        form.Timer1Timer();

        EXPECT_EQ(form.LabProgress->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(form.ProgressBar1->value(), c.bar);
    }
}

TEST_F(InfoTest, LoadClick_ScansWithProgressShownAndButtonsLockedThenCloses) {
    WriteFile(dir / "test", 10 * BlockBytes, 0x22);
    // Each flag starts at the opposite of its expected value, so the asserts fail if the inner
    // check never ran during the scan.
    bool loadEnabledDuringScan = true;
    bool discardEnabledDuringScan = true;
    bool progressShownDuringScan = false;

    const int result = ExecAndThen([&] {
        // Runs at the first pending-event pass inside the scan.
        QTimer::singleShot(0, &form, [&] {
            loadEnabledDuringScan = form.BtnLoad->isEnabled();
            discardEnabledDuringScan = form.BtnDiscard->isEnabled();
            progressShownDuringScan =
                !form.LabProgress->isHidden() && !form.ProgressBar1->isHidden();
        });
        form.BtnLoad->click();
    });

    // A completed load accepts the dialog and leaves the progress at its final 100% state.
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(loadEnabledDuringScan);
    EXPECT_FALSE(discardEnabledDuringScan);
    EXPECT_TRUE(progressShownDuringScan);
    EXPECT_EQ(form.LabProgress->text(), QStringLiteral("Loading...100.0%"));
    EXPECT_EQ(form.ProgressBar1->value(), 100);
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_EQ(state.CaptureFileName, (dir / "test").string());
    EXPECT_EQ(state.LengthBlocks, 10u);
    // Ten Blocks of 0x22 bytes read back as 0x2222 in the peak table entry at index 10, the loaded
    // length.
    EXPECT_EQ(state.BlockPeakTables[10].MaxLeft, 0x2222);
    // Ten Blocks produce an 80-byte .spv file, which is eight bytes per Block.
    EXPECT_EQ(std::filesystem::file_size(dir / "Tovrik.spv"), 80u);
}

TEST_F(InfoTest, LoadClickWithoutRecording_ReportsTheErrorAndKeepsTheCapture) {
    const Stream* before = state.AudioStream.get();

    // No "test" file is written here, so the load has nothing to open.
    ExecAndThen([&] { form.BtnLoad->click(); });

    // Exactly one message is reported, and it names the missing file's path.
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_NE(dialogs.messages()[0].find((dir / "test").string()), std::string::npos);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(state.AudioStream.get(), before);
    EXPECT_EQ(state.CaptureFileName, (dir / "Tovrik.raw").string());
    EXPECT_EQ(state.LengthBlocks, 2u);
    // After the failure the Load button is enabled again, and the open stream, file name and
    // length all stay those of the capture.
    EXPECT_TRUE(form.BtnLoad->isEnabled());
}

TEST_F(InfoTest, DiscardClick_ClosesAndLeavesTheCaptureSource) {
    WriteFile(dir / "test", 10 * BlockBytes, 0x22);
    const Stream* before = state.AudioStream.get();

    const int result = ExecAndThen([&] { form.BtnDiscard->click(); });

    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(state.AudioStream.get(), before);
    EXPECT_EQ(state.CaptureFileName, (dir / "Tovrik.raw").string());
    EXPECT_EQ(state.LengthBlocks, 2u);
    // Discarding never writes the .spv file, even though a "test" recording exists.
    EXPECT_FALSE(std::filesystem::exists(dir / "Tovrik.spv"));
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(InfoTest, ShownAgain_IsCentredWithoutTheLastProgress) {
    WriteFile(dir / "test", 3 * BlockBytes, 0x22);
    ExecAndThen([&] { form.BtnLoad->click(); });
    // The first run ends with the progress shown at 100%; the second run checks that it is hidden
    // again and that the window is re-centred.
    form.ReturnToCaptureFile();
    bool progressHidden = false;
    QPoint centre;

    ExecAndThen([&] {
        progressHidden = form.LabProgress->isHidden() && form.ProgressBar1->isHidden();
        centre = form.frameGeometry().center();
        form.BtnDiscard->click();
    });

    EXPECT_TRUE(progressHidden);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // The centre may differ from the screen's centre by at most two pixels of combined x and y
    // offset.
    EXPECT_LE((centre - screenCentre).manhattanLength(), 2);
}

TEST_F(InfoTest, ReturnToCaptureFile_AfterLoad_MakesTheCaptureTheSourceAgain) {
    WriteFile(dir / "test", 10 * BlockBytes, 0x22);
    ExecAndThen([&] { form.BtnLoad->click(); });

    form.ReturnToCaptureFile();

    EXPECT_EQ(state.CaptureFileName, (dir / "Tovrik.raw").string());
    EXPECT_EQ(state.LengthBlocks, 2u);
    ASSERT_NE(state.AudioStream, nullptr);
    // The reopened stream is the two-Block capture, not the ten-Block recording loaded just
    // before.
    EXPECT_EQ(state.AudioStream->size(), 2 * BlockBytes);
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(InfoTest, ReturnToVanishedCaptureFile_ReportsTheError) {
    WriteFile(dir / "test", 10 * BlockBytes, 0x22);
    ExecAndThen([&] { form.BtnLoad->click(); });
    // The load has already switched the source to "test", so reopening the capture is the step
    // that fails.
    std::filesystem::remove(dir / "Tovrik.raw");

    form.ReturnToCaptureFile();

    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_NE(dialogs.messages()[0].find((dir / "Tovrik.raw").string()), std::string::npos);
    // The failed reopen leaves no stream open, but it keeps the capture's file name.
    EXPECT_EQ(state.AudioStream, nullptr);
    EXPECT_EQ(state.CaptureFileName, (dir / "Tovrik.raw").string());
}

} // namespace
} // namespace tovrik
