// Tests of the Qt dialogs and shell layer.

#include "recorder/platform/QtDialogs.h"

#include "tests/support/TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

namespace tovrik {
namespace {

// Each filter string alternates description and pattern fields split by bars, and several patterns
// in one field are split by semicolons. The cases show the expected Qt name filters: each
// lowercase or uppercase pattern gains its other-case twin, and a mixed-case pattern gains both. A
// lone "*" is left alone. A description without a pattern gets "(*)". An empty string gives no
// filters at all.
TEST(ToQtNameFilters, ConvertsDescriptionPatternPairs) {
    const struct {
        std::string filter;
        QStringList expected;
    } cases[] = {
        {"", {}},
        {"44100Hz 16bit stereo (*.wav)|*.WAV", {"44100Hz 16bit stereo (*.wav) (*.WAV *.wav)"}},
        {"128 kbps joint stereo (*.mp3)|*.MP3", {"128 kbps joint stereo (*.mp3) (*.MP3 *.mp3)"}},
        {"Wave|*.wav|MP3|*.mp3", {"Wave (*.wav *.WAV)", "MP3 (*.mp3 *.MP3)"}},
        {"Sound|*.wav;*.mp3", {"Sound (*.wav *.WAV *.mp3 *.MP3)"}},
        {"All files|*", {"All files (*)"}},
        {"No pattern", {"No pattern (*)"}},
        {"Mixed|*.Wav", {"Mixed (*.Wav *.wav *.WAV)"}},
    };
    // The filter string is streamed with each failure, so a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(toQtNameFilters(c.filter), c.expected) << c.filter;
}

// The answer is 1-based. A chosen text that matches none of the filters, including an empty one,
// is expected to fall back to 1, the first filter.
TEST(FilterIndexOf, GivesTheOneBasedPositionOfTheChosenFilter) {
    const QStringList filters = toQtNameFilters("Wave|*.wav|MP3|*.mp3|Raw|*.raw");
    const struct {
        QString chosen;
        int expected;
    } cases[] = {
        {filters[0], 1}, {filters[1], 2}, {filters[2], 3}, {"Something else (*.txt)", 1}, {"", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filterIndexOf(filters, c.chosen), c.expected) << c.chosen.toStdString();
}

// Text with a scheme such as https or file stays a URL as written. An absolute path goes through
// QUrl::fromLocalFile, so a space or '#' in it is taken as part of the path, not as a fragment.
TEST(DesktopUrl, TellsUrlsFromLocalPaths) {
    const struct {
        std::string text;
        QUrl expected;
    } cases[] = {
        {"https://example.org/recorder", QUrl("https://example.org/recorder")},
        {"file:///tmp/out", QUrl("file:///tmp/out")},
        {"/home/user/recordings", QUrl::fromLocalFile("/home/user/recordings")},
        {"/opt/tovrik/TovrikRecorder.chm", QUrl::fromLocalFile("/opt/tovrik/TovrikRecorder.chm")},
        {"/home/user/a b#c", QUrl::fromLocalFile("/home/user/a b#c")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktopUrl(c.text), c.expected) << c.text;
}

// Only the ending is checked, since the absolute prefix depends on the working directory the test
// runs in.
TEST(DesktopUrl, MakesARelativePathAbsolute) {
    const QUrl url = desktopUrl("recordings/take1.wav");
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_TRUE(QFileInfo(url.toLocalFile()).isAbsolute());
    EXPECT_TRUE(url.toLocalFile().endsWith("/recordings/take1.wav"));
}

// Acts on the modal dialog once its event loop runs.
void onModalDialog(std::function<void(QWidget*)> act) {
    // A zero-delay single shot fires only when an event loop runs, and here that is the loop the
    // modal dialog starts with exec. So the action must be queued before the call that opens the
    // dialog, and activeModalWidget is then that dialog. Each call fires once.
    QTimer::singleShot(0, [act] { act(QApplication::activeModalWidget()); });
}

TEST(QtDialogsBoxes, MessageShowsTheTextUnderTheProgramTitleWithAnOkButton) {
    QtDialogs dialogs;
    QString title, text;
    bool hasOk = false;
    // The lambda captures the locals by reference; it runs before message returns, so they are set
    // by the time the checks below read them.
    onModalDialog([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // ASSERT_NE inside the lambda only returns from the lambda. A missing box leaves title
        // empty and hasOk false, so the checks below fail instead.
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        hasOk = box->button(QMessageBox::Ok) != nullptr;
        // Clicking Ok ends the box's own loop so message returns; without a click the call would
        // not return.
        box->button(QMessageBox::Ok)->click();
    });
    dialogs.message("No sound recorded.");
    EXPECT_EQ(title, "Tovrik Recorder");
    EXPECT_EQ(text, "No sound recorded.");
    EXPECT_TRUE(hasOk);
}

TEST(QtDialogsBoxes, AskYesNoAnswersWhichButtonWasPressed) {
    // Each button gets a fresh QtDialogs and its own queued action, because a queued single shot
    // serves only one dialog.
    for (const auto button : {QMessageBox::Yes, QMessageBox::No}) {
        QtDialogs dialogs;
        onModalDialog([button](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            ASSERT_NE(box, nullptr);
            box->button(button)->click();
        });
        // askYesNo is expected to return true only when Yes was clicked.
        EXPECT_EQ(dialogs.askYesNo("Are you sure you want to interrupt recording?"),
                  button == QMessageBox::Yes);
    }
}

TEST(QtDialogsBoxes, InputBoxGivesTheTypedTextOrTheDefaultWhenCancelled) {
    const struct {
        bool accept;
        std::string expected;
    } cases[] = {{true, "typed"}, {false, "the default"}};
    for (const auto& c : cases) {
        QtDialogs dialogs;
        onModalDialog([accept = c.accept](QWidget* widget) {
            auto* input = qobject_cast<QInputDialog*>(widget);
            ASSERT_NE(input, nullptr);
            input->setTextValue("typed");
            // reject stands for the user pressing Cancel.
            accept ? input->accept() : input->reject();
        });
        EXPECT_EQ(dialogs.inputBox("Amplify", "Percent:", "the default"), c.expected);
    }
}

TEST(QtDialogsBoxes, InputBoxShowsThePromptsCarriageReturnsAsLineBreaks) {
    QtDialogs dialogs;
    QString shown;
    onModalDialog([&shown](QWidget* widget) {
        auto* input = qobject_cast<QInputDialog*>(widget);
        ASSERT_NE(input, nullptr);
        shown = input->labelText();
        input->reject();
    });
    // The prompt separates its lines with a bare carriage return, and the label is expected to
    // show a newline in its place.
    dialogs.inputBox("Amplify", "Original Level - 100%\rSound Clipping Level - 328", "100");
    EXPECT_EQ(shown, "Original Level - 100%\nSound Clipping Level - 328");
}

// The chosen filter comes back as its 1-based index, although the dialog
// shows the descriptions without Qt's pattern part.
TEST(QtDialogsSaveFile, GivesTheChosenNameAndFilterIndex_OrNothingWhenCancelled) {
    test::TempDir folder;
    const std::string filter = "Wave (*.wav)|*.WAV|MP3 (*.mp3)|*.MP3";
    const QString chosenName = QString::fromStdString((folder / "take.mp3").string());
    QtDialogs dialogs;
    QStringList shownFilters;
    onModalDialog([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        shownFilters = dialog->nameFilters();
        // value(1) gives an empty string if fewer than two filters are shown, so a wrong filter
        // list makes the checks below fail instead of indexing out of range.
        dialog->selectNameFilter(shownFilters.value(1));
        dialog->selectFile(chosenName);
        // accept is called by name through Qt's meta-object system, as if the user confirmed the
        // dialog.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // The request gives the folder to open in, the bar-separated filter string and the default
    // extension.
    const Dialogs::SaveRequest request{folder.path().string(), filter, "mp3"};
    const auto answer = dialogs.saveFile(request);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->fileName, chosenName.toStdString());
    // The second shown filter was picked, so the 1-based index is 2.
    EXPECT_EQ(answer->filterIndex, 2);
    EXPECT_EQ(shownFilters, toQtNameFilters(filter));

    // A second action is queued because the first single shot has already fired.
    onModalDialog([](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
    });
    // Cancelling the dialog gives an empty optional.
    EXPECT_FALSE(dialogs.saveFile(request).has_value());
}

TEST(QtDialogsSaveFile, OpensInTheFolderAndGivesATypedNameTheDefaultExtension) {
    test::TempDir folder;
    QtDialogs dialogs;
    QString openedIn;
    onModalDialog([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        openedIn = dialog->directory().absolutePath();
        // The typed name has no extension, so the answer should gain ".wav" from the request's
        // default extension and land in the folder.
        dialog->selectFile("take");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const auto answer =
        dialogs.saveFile({folder.path().string(), "44100Hz 16bit stereo (*.wav)|*.WAV", "wav"});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(openedIn.toStdString(), folder.path().string());
    EXPECT_EQ(answer->fileName, (folder / "take.wav").string());
}

// A modal window (the editor) is open over the main window: what is shown
// now belongs to it, so a window manager stacks it above that window.
class QtDialogsOwnership : public testing::Test {
protected:
    // The main window is shown first so it has a native window handle that owners can be compared
    // with. The dialogs object gets the main window as its parent, which a box is expected to use
    // when no modal window is open.
    QtDialogsOwnership() {
        mainWindow.setWindowTitle("main");
        mainWindow.show();
        dialogs.setParent(&mainWindow);
        editor.setModal(true);
    }

    // Runs `act` while the editor is open, then closes the editor.
    void WhileEditorIsOpen(std::function<void()> act) {
        // Capturing by reference works here because editor.exec below does not return until this
        // timer has run act and rejected the editor, so act is still alive.
        QTimer::singleShot(0, [&] {
            act();
            // Rejecting the editor ends its exec loop, so WhileEditorIsOpen returns.
            editor.reject();
        });
        editor.exec();
    }

    // The owner is the transient parent of the widget's native window. It is null when the widget
    // is null or has no native handle yet, as before it is first shown.
    static QWindow* OwnerOf(QWidget* window) {
        return window && window->windowHandle() ? window->windowHandle()->transientParent()
                                                : nullptr;
    }

    QWidget mainWindow;
    // Declared after mainWindow, so it is built after its parent and destroyed before it.
    QDialog editor{&mainWindow};
    QtDialogs dialogs;
};

TEST_F(QtDialogsOwnership, BoxesOpenedWhileTheEditorIsOpenBelongToTheEditor) {
    // Each entry opens one kind of box. The save dialog opens in the temporary folder, since only
    // its ownership is checked.
    const std::function<void()> opens[] = {
        [&] { dialogs.message("Please Select Waveform!"); },
        [&] { dialogs.askYesNo("Replace?"); },
        [&] { dialogs.inputBox("Amplify", "Percent:", "100"); },
        [&] {
            dialogs.saveFile({QDir::tempPath().toStdString(), "Wave|*.wav", "wav"});
        },
    };
    for (const auto& open : opens) {
        QWidget* parent = nullptr;
        QWindow* owner = nullptr;
        WhileEditorIsOpen([&] {
            // This is queued from inside the editor's loop, so it fires in the loop of the box
            // that open starts, and activeModalWidget is that box.
            onModalDialog([&](QWidget* box) {
                parent = box->parentWidget();
                owner = OwnerOf(box);
                // reject is called by name, so the same call closes message boxes, input dialogs
                // and file dialogs alike.
                QMetaObject::invokeMethod(box, "reject");
            });
            open();
        });
        // Both the widget parent and the native transient parent are expected to be the editor.
        EXPECT_EQ(parent, &editor);
        EXPECT_EQ(owner, editor.windowHandle());
    }
}

TEST_F(QtDialogsOwnership, AWindowOfTheMainWindowBelongsToTheEditorOnlyWhileTheEditorIsOpen) {
    // The save-format dialog and the progress window are made by the main
    // window, and shown both from it and from the editor.
    QDialog settings(&mainWindow);
    // The Qt::Dialog flag makes this a top-level window despite its parent, so it gets its own
    // native handle and transient parent.
    QWidget progress(&mainWindow, Qt::Dialog);
    QWindow* settingsOwner = nullptr;
    QWindow* progressOwner = nullptr;
    WhileEditorIsOpen([&] {
        // The progress window is shown and hidden while the editor is open, so its owner is read
        // at that moment.
        progress.show();
        progressOwner = OwnerOf(&progress);
        progress.hide();
        onModalDialog([&](QWidget* shown) {
            settingsOwner = OwnerOf(shown);
            settings.reject();
        });
        // settings runs modal inside the editor's loop, and its own exec fires the action queued
        // just above.
        settings.exec();
    });
    EXPECT_EQ(settingsOwner, editor.windowHandle());
    EXPECT_EQ(progressOwner, editor.windowHandle());

    // After the editor has closed, the same two windows are shown again and should belong to the
    // main window.
    onModalDialog([&](QWidget* shown) {
        settingsOwner = OwnerOf(shown);
        settings.reject();
    });
    settings.exec();
    EXPECT_EQ(settingsOwner, mainWindow.windowHandle());
    progress.show();
    EXPECT_EQ(OwnerOf(&progress), mainWindow.windowHandle());
}

TEST_F(QtDialogsOwnership, WithoutAModalWindowABoxBelongsToTheMainWindow) {
    QWidget* parent = nullptr;
    onModalDialog([&](QWidget* box) {
        parent = box->parentWidget();
        QMetaObject::invokeMethod(box, "reject");
    });
    // No modal window is open, so the box's parent should be the main window set in the
    // constructor.
    dialogs.message("No sound recorded.");
    EXPECT_EQ(parent, &mainWindow);
}

TEST(QtDialogsStartProgram, ReportsAProgramThatCannotStart) {
    QtDialogs dialogs;
    // Both an empty command and a command line whose program path does not exist are expected to
    // return false.
    EXPECT_FALSE(dialogs.startProgram(""));
    EXPECT_FALSE(dialogs.startProgram("/nonexistent/tovrik-mixer -R"));
}

} // namespace
} // namespace tovrik
