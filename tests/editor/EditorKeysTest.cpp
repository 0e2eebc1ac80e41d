// The editor window from the keyboard: the waveform holds the focus, its keys
// move the insertion point and the selection, Space plays and stops, and the
// menus' keys reach their commands.
#include "recorder/editor/Edit.h"
#include "recorder/platform/AccessibleValue.h"

#include "tests/editor/EditorWindowFixture.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>

namespace tovrik {
namespace {

using test::EditorWindow;
using test::ScriptedDialogs;

// Each test opens a recording through the EditorWindow fixture and drives it only with key clicks
// on whatever widget holds the focus. Selection lets a test write the start, the end and the
// insertion point straight into the shared state and read all three back as one value.
class EditorKeys : public EditorWindow {
protected:
    // A recording long enough that a column holds several Blocks.
    void OpenActive(std::uint32_t blocks = 3000) {
        RecordTone(blocks, 8000, -8000);
        Open();
        // The editor has to be the active window before any Press, because Press sends keys to
        // QApplication::focusWidget. An ASSERT that fails inside this void helper returns from the
        // helper only, so the caller carries on after it.
        QApplication::setActiveWindow(editor.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    }

    // Press targets the widget that holds the focus at the moment, not a named widget. A key that
    // moves the focus therefore changes where the next key lands, and the focus checks in the
    // tests rely on that.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
    }

    struct Selection {
        std::uint32_t SelStart, SelEnd, CursorBlock;
        // The defaulted comparison checks all three fields member by member, so one EXPECT_EQ
        // covers the start, the end and the insertion point together.
        bool operator==(const Selection&) const = default;
    };
    Selection Current() const { return {state.SelStart, state.SelEnd, state.CursorBlock}; }
    // Writes the fields directly, with no key, so each case starts from a known selection whatever
    // earlier keys did.
    void Set(const Selection& s) {
        state.SelStart = s.SelStart;
        state.SelEnd = s.SelEnd;
        state.CursorBlock = s.CursorBlock;
    }
};

// Arrows move by z Blocks, one column at the zoom the editor chose on opening: with z = 8, Right
// from the point at 100 gives 108 and Left gives 92. Home and End go to Blocks 1 and 3000, and no
// case moves outside that range.
TEST_F(EditorKeys, ArrowsHomeAndEndMoveThePointByAColumnAndShiftExtendsTheSelection) {
    OpenActive();
    // z is read from the view after opening, because it follows the zoom chosen for 3000 Blocks;
    // the expected values are built from it.
    const std::uint32_t z = editor->View().Z();
    ASSERT_GT(z, 1u) << "a column must hold more than one Block";
    // Matches OpenActive's default length, so this is the recording's last Block.
    const std::uint32_t last = 3000;
    // A Selection is {SelStart, SelEnd, CursorBlock}; a point has all three equal.
    const Selection point{100, 100, 100};
    const Selection selection{100, 200, 200}; // the point at its end
    const Selection fromStart{100, 200, 100}; // the point at its start
    // Rows to note: Left from Block 2 stops at Block 1, because 2 - z would fall below it. Left
    // with a selection and no Shift collapses to a point one column left of the insertion point
    // (200 - z), not of SelStart. With Shift, the end that holds the insertion point moves and the
    // other end stays, so Shift+Left from a point turns the point into the selection's end, and
    // Shift+Home from the end gives 1..100.
    const struct {
        const char* what;
        Selection before;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Selection after;
    } cases[] = {
        {"Right", point, Qt::Key_Right, Qt::NoModifier, {100 + z, 100 + z, 100 + z}},
        {"Left", point, Qt::Key_Left, Qt::NoModifier, {100 - z, 100 - z, 100 - z}},
        {"Left near the start", {2, 2, 2}, Qt::Key_Left, Qt::NoModifier, {1, 1, 1}},
        {"Right at the end", {last, last, last}, Qt::Key_Right, Qt::NoModifier, {last, last, last}},
        {"Home", point, Qt::Key_Home, Qt::NoModifier, {1, 1, 1}},
        {"End", point, Qt::Key_End, Qt::NoModifier, {last, last, last}},
        {"Left leaves the selection",
         selection,
         Qt::Key_Left,
         Qt::NoModifier,
         {200 - z, 200 - z, 200 - z}},
        {"Shift+Right from a point",
         point,
         Qt::Key_Right,
         Qt::ShiftModifier,
         {100, 100 + z, 100 + z}},
        {"Shift+Left from a point",
         point,
         Qt::Key_Left,
         Qt::ShiftModifier,
         {100 - z, 100, 100 - z}},
        {"Shift+Right grows the end",
         selection,
         Qt::Key_Right,
         Qt::ShiftModifier,
         {100, 200 + z, 200 + z}},
        {"Shift+Left shrinks the end",
         selection,
         Qt::Key_Left,
         Qt::ShiftModifier,
         {100, 200 - z, 200 - z}},
        {"Shift+Left grows the start",
         fromStart,
         Qt::Key_Left,
         Qt::ShiftModifier,
         {100 - z, 200, 100 - z}},
        {"Shift+Home from the end", selection, Qt::Key_Home, Qt::ShiftModifier, {1, 100, 1}},
        {"Shift+End from a point", point, Qt::Key_End, Qt::ShiftModifier, {100, last, last}},
    };
    // Set rewrites the three fields before every key, so a case's result does not depend on where
    // the previous case left the point.
    for (const auto& c : cases) {
        Set(c.before);
        Press(c.key, c.modifiers);
        EXPECT_EQ(Current(), c.after) << c.what;
    }
    // The status line follows at once.
    Set(point);
    // Shift+End from Block 100 selects 100..3000, counting both ends: 3000 - 100 + 1 = 2901
    // Blocks, formatted as 00:04:50.1. Panel 2 must show this right after the key.
    Press(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(editor->PanelText(2).toStdString(), "Length - " + FormatBlockTime(last - 100 + 1));
}

// At the finest zoom 3000 Blocks do not fit the waveform, so End has to scroll. The view start
// moves off 0 onto a column boundary, Block 3000 lands strictly between the waveform's edges and
// the scroll bar reaches its maximum. Home then scrolls back to 0.
TEST_F(EditorKeys, ThePointMovedOutOfTheViewScrollsItIntoView) {
    OpenActive();
    // The loop ends only once ZoomIndex reaches 1, where a column holds one Block.
    while (editor->View().ZoomIndex > 1)
        editor->BtnIncClick();
    ASSERT_EQ(editor->View().ViewStart, 0u);
    Press(Qt::Key_End);
    // Taken after the key, so it reads the scrolled view.
    const EditorView& view = editor->View();
    EXPECT_GT(view.ViewStart, 0u);
    EXPECT_EQ(view.ViewStart % view.Z(), 0u);
    const int x = view.XOfBlock(3000);
    EXPECT_GT(x, view.Geometry.WaveLeft);
    EXPECT_LT(x, view.Geometry.WaveRight);
    EXPECT_EQ(editor->ScrollBar->value(), editor->ScrollBar->maximum());
    Press(Qt::Key_Home);
    EXPECT_EQ(editor->View().ViewStart, 0u);
}

// With a selection, Space plays SelStart..SelEnd; with a point, it plays from the point to the
// last Block, 3000. A second Space stops playback in both cases.
TEST_F(EditorKeys, SpacePlaysTheSelectionOrFromThePointAndStopsAndNeverPressesAButton) {
    OpenActive();
    const struct {
        const char* what;
        Selection before;
        std::uint32_t from, to;
    } cases[] = {
        {"a selection", {100, 200, 200}, 100, 200},
        {"from the point", {300, 300, 300}, 300, 3000},
    };
    for (const auto& c : cases) {
        Set(c.before);
        Press(Qt::Key_Space);
        ASSERT_TRUE(editor->Playback().IsPlaying()) << c.what;
        EXPECT_EQ(editor->Playback().PlayFrom(), c.from) << c.what;
        EXPECT_EQ(editor->Playback().PlayTo(), c.to) << c.what;
        Press(Qt::Key_Space);
        EXPECT_FALSE(editor->Playback().IsPlaying()) << c.what;
    }
    // Clicked, a tool button leaves the focus on the waveform: Space then
    // plays again and presses no button.
    QTest::mouseClick(editor->SBtnExplorer, Qt::LeftButton);
    // The click itself records one call in the scripted dialogs. Clearing them lets the next check
    // count only what Space causes.
    ASSERT_EQ(dialogs.calls.size(), 1u);
    dialogs.calls.clear();
    Press(Qt::Key_Space);
    EXPECT_TRUE(editor->Playback().IsPlaying());
    EXPECT_TRUE(dialogs.calls.empty());
    // The widget expected to keep the focus is found as the scroll bar's parent.
    EXPECT_EQ(QApplication::focusWidget(), editor->ScrollBar->parentWidget());
}

// Delete removes Blocks 101..200, which is 100 Blocks, and leaves 2900. Each pass first undoes
// with Ctrl+Z back to 3000 and then redoes with one of the two keys, so Ctrl+Y and Ctrl+Shift+Z
// are each tried on the same edit in turn.
TEST_F(EditorKeys, CtrlShiftZRedoesAsCtrlYAndF1OpensTheManual) {
    OpenActive();
    Set({101, 200, 200});
    Press(Qt::Key_Delete);
    ASSERT_EQ(state.LengthBlocks, 2900u);
    for (const QKeySequence& redo :
         {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}) {
        Press(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(state.LengthBlocks, 3000u) << redo.toString().toStdString();
        // The sequence's first combination is split into key and modifiers, because Press takes
        // them separately.
        const QKeyCombination keys = redo[0];
        Press(keys.key(), keys.keyboardModifiers());
        EXPECT_EQ(state.LengthBlocks, 2900u) << redo.toString().toStdString();
    }
    dialogs.calls.clear();
    // F1 must cause exactly one dialog call: either a document is opened, or a message appears
    // whose first text contains "help file". Either outcome passes.
    Press(Qt::Key_F1);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    const ScriptedDialogs::Call& help = dialogs.calls.front();
    EXPECT_TRUE(help.kind == ScriptedDialogs::Kind::OpenDocument ||
                (help.kind == ScriptedDialogs::Kind::Message &&
                 help.texts.front().find("help file") != std::string::npos));
}

// Tab from the waveform reaches CoolBarVolume. Its accessible value runs from 0 to 100 percent,
// while output.volume() runs from 0 to 0xFFFFFFFF. Home and End hit both ends, and the third case
// checks that going back down also works.
TEST_F(EditorKeys, TabReachesTheVolumeWhoseKeysAndScreenReaderValueSetThePlaybackVolume) {
    InstallAccessibleValues();
    OpenActive(10);
    Press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), editor->CoolBarVolume);
    QAccessibleValueInterface* value =
        QAccessible::queryAccessibleInterface(editor->CoolBarVolume)->valueInterface();
    ASSERT_NE(value, nullptr);
    const struct {
        Qt::Key key;
        double percent;
        std::uint32_t volume;
    } cases[] = {{Qt::Key_Home, 0, 0}, {Qt::Key_End, 100, 0xFFFFFFFF}, {Qt::Key_Home, 0, 0}};
    for (const auto& c : cases) {
        Press(c.key);
        EXPECT_EQ(value->currentValue().toDouble(), c.percent);
        EXPECT_EQ(output.volume(), c.volume);
    }
    // One step of the arrows moves the handle a pixel: the volume rises.
    Press(Qt::Key_Right);
    EXPECT_GT(output.volume(), 0u);
    EXPECT_GT(value->currentValue().toDouble(), 0);
    // Space still plays while the volume has the focus.
    Press(Qt::Key_Space);
    EXPECT_TRUE(editor->Playback().IsPlaying());
    // Setting the value the way a screen reader does reaches the output as well: 100 percent is
    // the full volume, the same as End.
    value->setCurrentValue(100);
    EXPECT_EQ(output.volume(), 0xFFFFFFFFu);
}

// 600 Blocks make one minute. From point 11, Shift+End selects 11..600. The description places the
// start and the insertion point where their Blocks begin, (11 - 1) / 10 = 1.0 s and (600 - 1) / 10
// = 59.9 s, but places the end where Block 600 ends, 60.0 s. After Home the point is Block 1 at
// 0.0 s and there is no selection.
TEST_F(EditorKeys, TheWaveformTellsScreenReadersItsLengthPointAndSelection) {
    OpenActive(600);
    // The waveform holds the focus right after OpenActive, and its accessible name is compared as
    // this exact string.
    QWidget* waveform = QApplication::focusWidget();
    EXPECT_EQ(waveform->accessibleName(), QString::fromUtf8("波形"));
    Set({11, 11, 11});
    Press(Qt::Key_End, Qt::ShiftModifier);
    // As the Start panel does, a Block's place is where it begins.
    EXPECT_EQ(waveform->accessibleDescription().toStdString(),
              "长度 00:01:00.0，插入点 00:00:59.9，选区 00:00:01.0 - 00:01:00.0");
    Press(Qt::Key_Home);
    EXPECT_EQ(waveform->accessibleDescription().toStdString(),
              "长度 00:01:00.0，插入点 00:00:00.0，无选区");
}

// Each top-level menu needs a letter marked with "(&" that no other menu uses. Each menu's items
// need letters unique within that menu. Separators carry no caption and are skipped.
TEST_F(EditorKeys, EveryMenuAndItemHasItsOwnAltLetter) {
    OpenActive(10);
    // Takes the character after "(&" and uppercases it, so a difference in case does not hide a
    // duplicate. A caption with no "(&" gives a null QChar, which the EXPECTs report.
    const auto letterOf = [](const QString& caption) {
        const qsizetype amp = caption.indexOf(QLatin1String("(&"));
        return amp < 0 ? QChar() : caption.at(amp + 2).toUpper();
    };
    QSet<QChar> menuLetters;
    for (QAction* menu : editor->Menu2->actions()) {
        const QChar letter = letterOf(menu->text());
        EXPECT_FALSE(letter.isNull()) << menu->text().toStdString();
        EXPECT_FALSE(menuLetters.contains(letter)) << menu->text().toStdString();
        menuLetters.insert(letter);
        QSet<QChar> itemLetters;
        for (QAction* item : menu->menu()->actions()) {
            if (item->isSeparator())
                continue;
            const QChar itemLetter = letterOf(item->text());
            EXPECT_FALSE(itemLetter.isNull()) << item->text().toStdString();
            EXPECT_FALSE(itemLetters.contains(itemLetter)) << item->text().toStdString();
            itemLetters.insert(itemLetter);
        }
    }
    // Alt and a menu's letter opens it.
    Press(Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), editor->menuEdit);
    editor->menuEdit->close();
}

} // namespace
} // namespace tovrik
