// Tests of the save-format dialog.

#include "recorder/export/SaveSettings.h"

#include "recorder/export/SaveFilter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tovrik {
namespace {

// One SharedState and one dialog bound to it. The tests show that the dialog reads
// state.SaveFormat when shown and writes it back when closed, so state is what each test checks
// after a close.
class SaveSettingsTest : public testing::Test {
protected:
    // Opens the dialog on `format` and closes it with the close box.
    void ShowAndClose(const SaveFormatSettings& format) {
        // After this call the record holds whatever the dialog settled on. A Mode of 2 comes back
        // as 0, which the mode test further down relies on.
        state.SaveFormat = format;
        form.show();
        form.close();
    }

    // Tab captions are read by index, so the page's current index is looked up first. The captions
    // change case with the chosen format, so tests compare them after each step.
    QString TabText(QWidget* page) const {
        return form.PControlFormat->tabText(form.PControlFormat->indexOf(page));
    }

    SharedState state;
    TFormSaveSettings form{state};
};

TEST_F(SaveSettingsTest, Window_HasCaptionFixedSizeSystemMenuOnlyAndOpensOnTheMp3Page) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("保存设置"));
    // Minimum and maximum sizes are both 347x266, which makes the window impossible to resize.
    EXPECT_EQ(form.minimumSize(), QSize(347, 266));
    EXPECT_EQ(form.maximumSize(), QSize(347, 266));
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(form.font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(form.font().pixelSize(), 11);
    // This is checked without any show, so the MP3 page is the page the constructor leaves
    // current.
    EXPECT_EQ(form.PControlFormat->currentWidget(), form.TSheetMP3);
    EXPECT_EQ(TabText(form.TSheetWav), QStringLiteral("WAV"));
    EXPECT_EQ(TabText(form.TSheetMP3), QStringLiteral("MP3"));
    EXPECT_EQ(form.BitBtnOK->text(), QStringLiteral("OK"));
}

TEST_F(SaveSettingsTest, Lists_OfferTheirExactItemsWithoutTyping) {
    // These fourteen rates fill the MP3 bit rate list and both VBR lists. Opus takes the first
    // thirteen through mid(0, 13), so its list ends at 256.
    const QStringList rates{"32",  "40",  "48",  "56",  "64",  "80",  "96",
                            "112", "128", "160", "192", "224", "256", "320"};
    const struct {
        QComboBox* list;
        QWidget* page;
        QStringList items;
    } cases[] = {
        {form.CBoxWavSpsIn, form.TSheetWav, {"44100 Hz", "22050 Hz ", "11025 Hz "}},
        {form.CBoxWavChannel, form.TSheetWav, {"stereo", "mono"}},
        {form.CBoxWavBits, form.TSheetWav, {"16 bit", "8  bit"}},
        {form.CBoxMP3BitRate, form.TSheetMP3, rates},
        {form.CBoxMP3Mode, form.TSheetMP3, {"stereo", "joint stereo", "mono"}},
        {form.CBoxMinBRate, form.GBoxVBR, rates},
        {form.CBoxMaxBRate, form.GBoxVBR, rates},
        {form.CBoxFlacSpsIn, form.TSheetFlac, {"44100 Hz", "22050 Hz", "11025 Hz"}},
        {form.CBoxFlacChannel, form.TSheetFlac, {"stereo", "mono"}},
        {form.CBoxFlacBits, form.TSheetFlac, {"16 bit", "8 bit"}},
        {form.CBoxFlacLevel, form.TSheetFlac, {"0", "1", "2", "3", "4", "5", "6", "7", "8"}},
        {form.CBoxOpusBitRate, form.TSheetOpus, rates.mid(0, 13)},
        {form.CBoxOpusChannel, form.TSheetOpus, {"stereo", "mono"}},
        {form.CBoxVorbisQuality,
         form.TSheetVorbis,
         {"-1", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {form.CBoxVorbisChannel, form.TSheetVorbis, {"stereo", "mono"}},
    };
    // Items must match in order and text, spaces included, so "22050 Hz " and "8  bit" must keep
    // their exact spacing. A list that is editable, or that sits outside its page or group, also
    // fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items.join('|').toStdString());
        QStringList items;
        for (int i = 0; i < c.list->count(); ++i)
            items << c.list->itemText(i);
        EXPECT_EQ(items, c.items);
        EXPECT_FALSE(c.list->isEditable());
        EXPECT_TRUE(c.page->isAncestorOf(c.list));
    }
    // The slider's 0 to 8 range is the range VBRQuality is clamped to later: 12 becomes 8 and -1
    // becomes 0.
    EXPECT_EQ(form.TBarVBRQuality->orientation(), Qt::Horizontal);
    EXPECT_EQ(form.TBarVBRQuality->minimum(), 0);
    EXPECT_EQ(form.TBarVBRQuality->maximum(), 8);
    EXPECT_TRUE(form.GBoxVBR->isAncestorOf(form.TBarVBRQuality));
    EXPECT_TRUE(form.GBoxVBR->isAncestorOf(form.ChBoxEnableVBR));
}

// Every caption is shown whole, inside its page and clear of the other
// controls, so nothing hides part of a text.
TEST_F(SaveSettingsTest, Captions_AreTheWindowsTextsAndShowWholeWithoutOverlapping) {
    const struct {
        QWidget* widget;
        QString caption;
    } cases[] = {
        {form.LabWavSpsIn, "采样率"},
        {form.LabWavChannel, "声道"},
        {form.LabWavBits, "位深度"},
        {form.LabMP3BitRate, "比特率, kbps"},
        {form.LabMP3Mode, "声道模式"},
        {form.GBoxVBR, "VBR - 可变比特率"},
        {form.ChBoxEnableVBR, "激活VBR"},
        {form.LabMinBRate, "最小比特率"},
        {form.LabMaxBRate, "最大比特率"},
        {form.LabVBRQuality, "VBR质量"},
        {form.LabBest, "更好"},
        {form.LabWorst, "快速"},
        {form.ChBoxCopyright, "获得授权的"},
        {form.ChBoxOriginal, "原始的"},
        {form.ChBoxPrivate, "个人的"},
        {form.LabFlacSpsIn, "采样率"},
        {form.LabFlacChannel, "声道"},
        {form.LabFlacBits, "位深度"},
        {form.LabFlacLevel, "压缩级别"},
        {form.LabOpusBitRate, "比特率, kbps"},
        {form.LabOpusChannel, "声道"},
        {form.LabVorbisQuality, "质量"},
        {form.LabVorbisChannel, "声道"},
        {form.LabTitle, "标题"},
    };
    // Each page is made current once and events are processed, so every page has been shown and
    // laid out before geometries are compared.
    form.show();
    for (QWidget* page :
         {form.TSheetWav, form.TSheetMP3, form.TSheetFlac, form.TSheetOpus, form.TSheetVorbis}) {
        form.PControlFormat->setCurrentWidget(page);
        QCoreApplication::processEvents();
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        // Exactly one of these casts succeeds for each case. The caption is then read from the
        // label's text, the check box's text or the group box's title.
        const auto* label = qobject_cast<QLabel*>(c.widget);
        const auto* check = qobject_cast<QCheckBox*>(c.widget);
        const auto* group = qobject_cast<QGroupBox*>(c.widget);
        EXPECT_EQ(label ? label->text() : check ? check->text() : group->title(), c.caption);
        // Only labels and check boxes must be at least as wide as their size hint, so their text
        // is not cut off. A group box's width is not compared with its hint.
        if (!group) {
            EXPECT_GE(c.widget->width(), c.widget->sizeHint().width());
        }
        QWidget* parent = c.widget->parentWidget();
        // Both rectangles are in the parent's coordinates, so containment means the control lies
        // fully inside its page or group.
        EXPECT_TRUE(parent->rect().contains(c.widget->geometry()));
        // Only direct children of the same parent are compared, so a control is not counted as
        // overlapping the widgets nested inside a sibling.
        for (QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (sibling != c.widget) {
                EXPECT_FALSE(sibling->geometry().intersects(c.widget->geometry()))
                    << sibling->metaObject()->className();
            }
        }
    }
    // The tab control and the OK button must both fit in the window and must not cover each other.
    EXPECT_TRUE(form.rect().contains(form.PControlFormat->geometry()));
    EXPECT_TRUE(form.rect().contains(form.BitBtnOK->geometry()));
    EXPECT_FALSE(form.PControlFormat->geometry().intersects(form.BitBtnOK->geometry()));
}

// No show has happened, so these positions come from construction alone. The minimum list starts
// on 32 and the maximum on 320, its first and last items.
TEST_F(SaveSettingsTest, Created_ListsStartOnTheirFirstItemsBitRate128AndMaximum320) {
    EXPECT_EQ(form.CBoxWavSpsIn->currentIndex(), 0);
    EXPECT_EQ(form.CBoxWavChannel->currentIndex(), 0);
    EXPECT_EQ(form.CBoxWavBits->currentIndex(), 0);
    EXPECT_EQ(form.CBoxMP3BitRate->currentText(), QStringLiteral("128"));
    EXPECT_EQ(form.CBoxMP3Mode->currentIndex(), 0);
    EXPECT_EQ(form.CBoxMinBRate->currentText(), QStringLiteral("32"));
    EXPECT_EQ(form.CBoxMaxBRate->currentText(), QStringLiteral("320"));
}

// Format builds a record from the defaults plus one change, so a case table can hold a modified
// record in its aggregate initializer.
SaveFormatSettings Format(const std::function<void(SaveFormatSettings&)>& change) {
    SaveFormatSettings format;
    change(format);
    return format;
}

// Valid records show as these list texts and come back unchanged from a close.
TEST_F(SaveSettingsTest, ShowThenClose_ShowsEachFieldAndKeepsValidRecordsUnchanged) {
    const struct {
        const char* name;
        SaveFormatSettings format;
        QStringList texts; // rate, channels, bits, bit rate, mode, minimum, maximum
        int quality;
    } cases[] = {
        {"defaults", {}, {"44100 Hz", "stereo", "16 bit", "128", "stereo", "32", "320"}, 0},
        {"wav 22050 8 bit mono with mp3 fields set",
         Format([](SaveFormatSettings& f) {
             // Designated initializers must follow declaration order. Every field not named keeps
             // its default member initializer. This case sets all WAV and MP3 fields while WAV is
             // chosen, so close must keep the MP3 values it did not use.
             f = {.Wav = true,
                  .SamplePerSecond = 22050,
                  .BitPerSample = 8,
                  .Channels = 1,
                  .MP3 = false,
                  .BitRate = 40,
                  .Mode = 1,
                  .VBR = true,
                  .MinBitRate = 64,
                  .MaxBitRate = 256,
                  .VBRQuality = 3,
                  .Copyright = true,
                  .Original = false,
                  .Private = true};
         }),
         {"22050 Hz ", "mono", "8  bit", "40", "joint stereo", "64", "256"},
         3},
        {"mp3 mono 320 with flags",
         Format([](SaveFormatSettings& f) {
             // A minimum of 320 above a maximum of 32 is a valid record here and must come back
             // unchanged. A quality of 8 is the slider's top.
             f = {.Wav = false,
                  .SamplePerSecond = 11025,
                  .BitPerSample = 16,
                  .Channels = 2,
                  .MP3 = true,
                  .BitRate = 320,
                  .Mode = 3,
                  .VBR = false,
                  .MinBitRate = 320,
                  .MaxBitRate = 32,
                  .VBRQuality = 8,
                  .Copyright = false,
                  .Original = true,
                  .Private = false};
         }),
         {"11025 Hz ", "stereo", "16 bit", "320", "mono", "320", "32"},
         8},
        {"mp3 every flag",
         Format([](SaveFormatSettings& f) {
             f.BitRate = 32;
             // This is a chained assignment: all four flags become true.
             f.VBR = f.Copyright = f.Original = f.Private = true;
             f.VBRQuality = 5;
         }),
         {"44100 Hz", "stereo", "16 bit", "32", "stereo", "32", "320"},
         5},
    };
    // The same form is reused across cases, so each show must reload every control from the
    // record. Nothing left by an earlier case may show through.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.SaveFormat = c.format;
        form.show();
        const QStringList shown{
            form.CBoxWavSpsIn->currentText(), form.CBoxWavChannel->currentText(),
            form.CBoxWavBits->currentText(),  form.CBoxMP3BitRate->currentText(),
            form.CBoxMP3Mode->currentText(),  form.CBoxMinBRate->currentText(),
            form.CBoxMaxBRate->currentText()};
        EXPECT_EQ(shown, c.texts);
        EXPECT_EQ(form.TBarVBRQuality->value(), c.quality);
        EXPECT_EQ(form.ChBoxEnableVBR->isChecked(), c.format.VBR);
        EXPECT_EQ(form.ChBoxCopyright->isChecked(), c.format.Copyright);
        EXPECT_EQ(form.ChBoxOriginal->isChecked(), c.format.Original);
        EXPECT_EQ(form.ChBoxPrivate->isChecked(), c.format.Private);
        form.close();
        // Valid records round-trip: the close writes back exactly the record that was shown.
        EXPECT_EQ(state.SaveFormat, c.format);
    }
}

// FLAC, Opus and Vorbis records open their page, show their fields and
// the title, and come back unchanged from a close; choosing a page makes
// its format the only one chosen.
TEST_F(SaveSettingsTest, NewFormatsPages_ShowTheirRecordAndChoosingOneClearsTheOthers) {
    const struct {
        const char* name;
        SaveFormatSettings format;
        QWidget* page;
        QString caption;
        QStringList texts; // the page's lists, top to bottom
    } cases[] = {
        {"flac 11025 mono 8 bit level 0",
         Format([](SaveFormatSettings& f) {
             f.MP3 = false;
             f.Flac = true;
             f.FlacSamplePerSecond = 11025;
             f.FlacChannels = 1;
             f.FlacBitPerSample = 8;
             f.FlacLevel = 0;
             f.Title = "早晨";
         }),
         form.TSheetFlac,
         "FLAC",
         {"11025 Hz", "mono", "8 bit", "0"}},
        {"opus 256 mono",
         Format([](SaveFormatSettings& f) {
             f.MP3 = false;
             f.Opus = true;
             f.OpusBitRate = 256;
             f.OpusChannels = 1;
         }),
         form.TSheetOpus,
         "OPUS",
         {"256", "mono"}},
        {"vorbis -1 stereo",
         Format([](SaveFormatSettings& f) {
             f.MP3 = false;
             f.Vorbis = true;
             f.VorbisQuality = -1;
             f.Title = "take 2";
         }),
         form.TSheetVorbis,
         "VORBIS",
         {"-1", "stereo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.SaveFormat = c.format;
        form.show();
        EXPECT_EQ(form.PControlFormat->currentWidget(), c.page);
        EXPECT_EQ(TabText(c.page), c.caption);
        // While another format's page is current, the MP3 tab's caption is lower case, and only
        // the chosen format's tab is in upper case.
        EXPECT_EQ(TabText(form.TSheetMP3), QStringLiteral("mp3"));
        QStringList shown;
        // The expected texts follow the order in which findChildren returns the page's lists.
        for (QComboBox* list : c.page->findChildren<QComboBox*>())
            shown << list->currentText();
        EXPECT_EQ(shown, c.texts);
        EXPECT_EQ(form.EditTitle->text().toStdString(), c.format.Title);
        form.close();
        EXPECT_EQ(state.SaveFormat, c.format);
    }

    // From a default record, which has MP3 chosen, the Flac page is picked and a title with spaces
    // around it is typed before closing.
    state.SaveFormat = {};
    form.show();
    form.PControlFormat->setCurrentWidget(form.TSheetFlac);
    form.EditTitle->setText(QStringLiteral("  晚上  "));
    form.close();
    const SaveFormatSettings& chosen = state.SaveFormat;
    EXPECT_TRUE(chosen.Flac);
    // Choosing the Flac page clears every other format flag, including MP3, which the default
    // record had set.
    EXPECT_FALSE(chosen.Wav || chosen.MP3 || chosen.Opus || chosen.Vorbis);
    // The title is stored with its leading and trailing spaces removed.
    EXPECT_EQ(chosen.Title, "晚上");
    EXPECT_EQ(chosen.FlacLevel, 5);
}

// A value the lists lack shows the list's fallback (or leaves it where the
// previous opening put it) and is replaced by that item on close.
TEST_F(SaveSettingsTest, ValuesOutsideTheLists_ShowTheFallbackItemAndAreReplacedOnClose) {
    using Change = std::function<void(SaveFormatSettings&)>;
    // The case's before step, when present, is shown and closed first, leaving the lists on its
    // item. Rate and mode then keep that item for a value they lack. Maximum still falls back to
    // 320 after 64. The other lists fall to a fixed item, such as 44100, 2 channels, 16 bit or 32.
    const struct {
        const char* name;
        Change before; // the record of an earlier opening, if any
        Change change;
        Change expected;
    } cases[] = {
        {"48000 Hz, first time", nullptr, [](auto& f) { f.SamplePerSecond = 48000; },
         [](auto& f) { f.SamplePerSecond = 44100; }},
        {"48000 Hz after 22050", [](auto& f) { f.SamplePerSecond = 22050; },
         [](auto& f) { f.SamplePerSecond = 48000; }, [](auto& f) { f.SamplePerSecond = 22050; }},
        {"3 channels", nullptr, [](auto& f) { f.Channels = 3; }, [](auto& f) { f.Channels = 2; }},
        {"24 bit", nullptr, [](auto& f) { f.BitPerSample = 24; },
         [](auto& f) { f.BitPerSample = 16; }},
        {"bit rate 100", nullptr, [](auto& f) { f.BitRate = 100; },
         [](auto& f) { f.BitRate = 32; }},
        {"minimum 100", nullptr, [](auto& f) { f.MinBitRate = 100; },
         [](auto& f) { f.MinBitRate = 32; }},
        {"maximum 100 after 64", [](auto& f) { f.MaxBitRate = 64; },
         [](auto& f) { f.MaxBitRate = 100; }, [](auto& f) { f.MaxBitRate = 320; }},
        {"mode 2, first time", nullptr, [](auto& f) { f.Mode = 2; }, [](auto& f) { f.Mode = 0; }},
        {"mode 2 after joint stereo", [](auto& f) { f.Mode = 1; }, [](auto& f) { f.Mode = 2; },
         [](auto& f) { f.Mode = 1; }},
        {"mode 2 after mono", [](auto& f) { f.Mode = 3; }, [](auto& f) { f.Mode = 2; },
         [](auto& f) { f.Mode = 3; }},
        {"quality 12", nullptr, [](auto& f) { f.VBRQuality = 12; },
         [](auto& f) { f.VBRQuality = 8; }},
        {"quality -1", nullptr, [](auto& f) { f.VBRQuality = -1; },
         [](auto& f) { f.VBRQuality = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state and dialog for each case, so an earlier case's list positions cannot act
        // as the fallback.
        SharedState fresh;
        TFormSaveSettings dialog(fresh);
        if (c.before) {
            c.before(fresh.SaveFormat);
            dialog.show();
            dialog.close();
        }
        // The record left by the earlier opening is copied, so only the changed field differs. The
        // expected change then resets that one field to its fallback, and every other field must
        // come back as it was.
        SaveFormatSettings format = fresh.SaveFormat;
        c.change(format);
        fresh.SaveFormat = format;
        dialog.show();
        dialog.close();
        c.expected(format);
        EXPECT_EQ(fresh.SaveFormat, format);
    }
}

TEST_F(SaveSettingsTest, ModeOutsideTheList_GivesNoModeTextUntilTheDialogIsClosed) {
    state.SaveFormat.Mode = 2;
    // Mode 2 gives an mp3 filter with no mode text. Closing writes the fresh mode list's first
    // item, Mode 0, so the text gains "stereo".
    EXPECT_EQ(SaveFilterOf(state.SaveFormat).Filter, "128 kbps (*.mp3)|*.MP3");
    ShowAndClose(state.SaveFormat);
    EXPECT_EQ(SaveFilterOf(state.SaveFormat).Filter, "128 kbps stereo (*.mp3)|*.MP3");
}

// OK, the close box and Escape must all write the values back. None of them discards the changes.
TEST_F(SaveSettingsTest, EveryWayOfClosing_WritesTheChosenValuesBack) {
    const struct {
        const char* name;
        std::function<void(TFormSaveSettings&)> close;
    } cases[] = {
        {"OK", [](TFormSaveSettings& f) { f.BitBtnOK->click(); }},
        {"close box", [](TFormSaveSettings& f) { f.close(); }},
        {"Escape",
         [](TFormSaveSettings& f) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&f, &escape);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedState fresh;
        TFormSaveSettings dialog(fresh);
        // The single-shot runs once exec has started its event loop. The changes and the close
        // happen inside that loop, and exec returns only after the close.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.CBoxMP3BitRate->setCurrentText("192");
            // Index 2 of the rate list is "11025 Hz ", which is written back as 11025.
            dialog.CBoxWavSpsIn->setCurrentIndex(2);
            dialog.ChBoxPrivate->setChecked(true);
            dialog.TBarVBRQuality->setValue(6);
            c.close(dialog);
        });
        dialog.exec();
        // Even after Escape the dialog is hidden and every changed value is stored.
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(fresh.SaveFormat.BitRate, 192);
        EXPECT_EQ(fresh.SaveFormat.SamplePerSecond, 11025u);
        EXPECT_TRUE(fresh.SaveFormat.Private);
        EXPECT_EQ(fresh.SaveFormat.VBRQuality, 6);
    }
}

// Whatever item a list is closed on, the record it writes opens a fresh
// dialog on that same item: no two items write one value, and reading and
// writing agree.
TEST_F(SaveSettingsTest, EveryItemOfEveryList_ComesBackWhenTheRecordIsOpenedAgain) {
    const struct {
        const char* name;
        // A pointer to member lets one loop reach the same list in the fixture's form and in the
        // second dialog.
        QComboBox* TFormSaveSettings::*list;
    } lists[] = {
        {"rate", &TFormSaveSettings::CBoxWavSpsIn},
        {"channels", &TFormSaveSettings::CBoxWavChannel},
        {"bits", &TFormSaveSettings::CBoxWavBits},
        {"bit rate", &TFormSaveSettings::CBoxMP3BitRate},
        {"mode", &TFormSaveSettings::CBoxMP3Mode},
        {"minimum", &TFormSaveSettings::CBoxMinBRate},
        {"maximum", &TFormSaveSettings::CBoxMaxBRate},
    };
    for (const auto& l : lists) {
        // Each item is chosen and written by a close, then a second dialog opens on a copy of that
        // record. If two items wrote one value, the second dialog would show the other item and
        // the index would differ.
        for (int item = 0; item < (form.*l.list)->count(); ++item) {
            SCOPED_TRACE(std::string(l.name) + " item " + std::to_string(item));
            form.show();
            (form.*l.list)->setCurrentIndex(item);
            form.close();
            SharedState reopened;
            reopened.SaveFormat = state.SaveFormat;
            TFormSaveSettings other(reopened);
            // Away from the item first, so that only the record can bring it back.
            (other.*l.list)->setCurrentIndex(item == 0 ? 1 : 0);
            other.show();
            EXPECT_EQ((other.*l.list)->currentIndex(), item);
            other.close();
            // Closing the second dialog must write the identical record, so reading and writing
            // agree for every item.
            EXPECT_EQ(reopened.SaveFormat, state.SaveFormat);
        }
    }
}

// No order is enforced between the two VBR lists: a minimum of 256 above a maximum of 64 is stored
// as chosen.
TEST_F(SaveSettingsTest, MinimumAboveMaximum_IsStoredAsChosen) {
    form.show();
    form.CBoxMinBRate->setCurrentText("256");
    form.CBoxMaxBRate->setCurrentText("64");
    form.close();
    EXPECT_EQ(state.SaveFormat.MinBitRate, 256);
    EXPECT_EQ(state.SaveFormat.MaxBitRate, 64);
}

TEST_F(SaveSettingsTest, SwitchingToTheWavPage_ChoosesWavAtOnceAndTheFilterFollows) {
    form.show();
    form.CBoxWavSpsIn->setCurrentIndex(1);
    form.CBoxWavBits->setCurrentIndex(1);
    form.CBoxWavChannel->setCurrentIndex(1);
    // These changes are made on the MP3 page, which the default record opens. Wav index 1 in each
    // list means 22050 Hz, 8 bit and mono.
    form.ChBoxEnableVBR->setChecked(true);

    // The page switch alone, before any close, already writes the Wav and MP3 flags into the
    // shared record.
    form.PControlFormat->setCurrentWidget(form.TSheetWav);
    EXPECT_TRUE(state.SaveFormat.Wav);
    EXPECT_FALSE(state.SaveFormat.MP3);
    EXPECT_EQ(TabText(form.TSheetWav), QStringLiteral("WAV"));
    EXPECT_EQ(TabText(form.TSheetMP3), QStringLiteral("mp3"));

    form.close();
    EXPECT_TRUE(state.SaveFormat.Wav);
    EXPECT_FALSE(state.SaveFormat.MP3);
    // The VBR box checked before the switch leaves no trace in the WAV filter.
    EXPECT_EQ(SaveFilterOf(state.SaveFormat),
              (SaveFilter{"22050Hz 8bit mono (*.wav)|*.WAV", "wav"}));

    form.show();
    form.PControlFormat->setCurrentWidget(form.TSheetMP3);
    EXPECT_FALSE(state.SaveFormat.Wav);
    EXPECT_TRUE(state.SaveFormat.MP3);
    EXPECT_EQ(TabText(form.TSheetWav), QStringLiteral("wav"));
    EXPECT_EQ(TabText(form.TSheetMP3), QStringLiteral("MP3"));
    form.close();
    // VBR, checked and written at the earlier close, now shows with the default 32 to 320 range
    // and stereo mode.
    EXPECT_EQ(SaveFilterOf(state.SaveFormat).Filter, "VBR 32-320 kbps stereo (*.mp3)|*.MP3");
}

// Opening shows the record's page without touching the record; the close
// then makes the shown page the format.
TEST_F(SaveSettingsTest, Opening_ShowsThePageOfTheFlagsAndCloseSettlesOnIt) {
    // previousPageWav decides which page the first opening leaves current. A record with neither
    // flag keeps that page, and a record with both shows the MP3 page. Opening leaves the flags
    // untouched, and the close sets exactly one of them from the shown page.
    const struct {
        const char* name;
        bool wav, mp3;
        bool previousPageWav;
        bool pageWav;
        const char* wavCaption;
        const char* mp3Caption;
    } cases[] = {
        {"wav", true, false, false, true, "WAV", "mp3"},
        {"mp3", false, true, true, false, "wav", "MP3"},
        {"both: mp3 wins", true, true, true, false, "wav", "MP3"},
        {"neither after wav", false, false, true, true, "WAV", "mp3"},
        {"neither after mp3", false, false, false, false, "wav", "MP3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedState fresh;
        TFormSaveSettings dialog(fresh);
        // The first opening uses exactly one flag, so the page it settles on is known before the
        // case's own flags are applied.
        fresh.SaveFormat.Wav = c.previousPageWav;
        fresh.SaveFormat.MP3 = !c.previousPageWav;
        dialog.show();
        dialog.close();

        fresh.SaveFormat.Wav = c.wav;
        fresh.SaveFormat.MP3 = c.mp3;
        dialog.show();
        EXPECT_EQ(dialog.PControlFormat->currentWidget(),
                  c.pageWav ? dialog.TSheetWav : dialog.TSheetMP3);
        const auto tab = [&](QWidget* page) {
            return dialog.PControlFormat->tabText(dialog.PControlFormat->indexOf(page));
        };
        EXPECT_EQ(tab(dialog.TSheetWav), QString(c.wavCaption));
        EXPECT_EQ(tab(dialog.TSheetMP3), QString(c.mp3Caption));
        EXPECT_EQ(fresh.SaveFormat.Wav, c.wav);
        EXPECT_EQ(fresh.SaveFormat.MP3, c.mp3);

        dialog.close();
        EXPECT_EQ(fresh.SaveFormat.Wav, c.pageWav);
        EXPECT_EQ(fresh.SaveFormat.MP3, !c.pageWav);
    }
}

// Even with VBR off, the minimum, maximum and quality controls stay enabled.
TEST_F(SaveSettingsTest, VbrOff_LeavesTheVbrControlsUsable) {
    form.show();
    ASSERT_FALSE(form.ChBoxEnableVBR->isChecked());
    for (QWidget* control :
         std::vector<QWidget*>{form.CBoxMinBRate, form.CBoxMaxBRate, form.TBarVBRQuality})
        EXPECT_TRUE(control->isEnabled());
    form.close();
}

TEST_F(SaveSettingsTest, Shown_IsCentredOnTheDesktop) {
    // The window is moved to the corner first, so only show can place it centred. Its frame's
    // centre must lie within 2 pixels, x plus y, of the primary screen's available area centre.
    form.move(0, 0);
    form.show();
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((form.frameGeometry().center() - screenCentre).manhattanLength(), 2);
    form.close();
}

// Counts the pixels in column x that match, one test per row, so the result ranges from 0 to the
// image height.
int RowsHolding(const QImage& image, const std::function<bool(QRgb)>& matches, int x) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        rows += matches(image.pixel(x, y)) ? 1 : 0;
    return rows;
}

TEST_F(SaveSettingsTest, Pictures_AWaveBesideTheWavListsAndABadgeBesideTheMp3Lists) {
    const QImage wav = form.ImageWAV->pixmap().toImage();
    const QImage mp3 = form.ImageMP3->pixmap().toImage();
    // Both pictures must be exactly 32 by 32 pixels, and each must sit left of the first list on
    // its page.
    ASSERT_EQ(wav.size(), QSize(32, 32));
    ASSERT_EQ(mp3.size(), QSize(32, 32));
    EXPECT_LT(form.ImageWAV->geometry().right(), form.CBoxWavSpsIn->geometry().left());
    EXPECT_LT(form.ImageMP3->geometry().right(), form.CBoxMP3BitRate->geometry().left());

    // The wave: a blue trace in every inner column, above the middle in some
    // and below it in others.
    const auto blue = [](QRgb p) { return qBlue(p) > 150 && qRed(p) < 80 && qGreen(p) < 80; };
    int high = 0, low = 0;
    // Columns 2 to 29 leave two pixels at each edge out of the trace check.
    for (int x = 2; x <= 29; ++x) {
        EXPECT_GE(RowsHolding(wav, blue, x), 1) << "column " << x;
        for (int y = 0; y < 32; ++y) {
            // Rows above 15 count as above the middle, and rows from 15 down count as below.
            if (blue(wav.pixel(x, y)))
                (y < 15 ? high : low) += 1;
        }
    }
    // More than 10 blue pixels on each side means the trace really rises and falls, not a flat
    // line.
    EXPECT_GT(high, 10);
    EXPECT_GT(low, 10);

    // The badge: orange with white lettering across its middle.
    const auto orange = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 150 && qBlue(p) < 60; };
    const auto white = [](QRgb p) { return qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230; };
    // The pixel at (16, 8), in the badge's upper middle, must be orange.
    EXPECT_TRUE(orange(mp3.pixel(16, 8)));
    int letters = 0;
    for (int x = 0; x < 32; ++x)
        letters += RowsHolding(mp3, white, x);
    // White pixels are counted over the whole image. More than 15 are needed for lettering to
    // count as present.
    EXPECT_GT(letters, 15);
}

} // namespace
} // namespace tovrik
