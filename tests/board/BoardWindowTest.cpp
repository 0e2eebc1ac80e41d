// Tests of the board window: layout, picture, volume bar and sound folder.

#include "board/BoardPicture.h"
#include "board/Unit1.h"

#include "tests/board/BoardFakes.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovrik::test {
namespace {

using testing::ElementsAre;

// Each test builds a fresh board over a sender that records every command, with a fixed sound
// folder; the member order matters because mci is built from sender and form from mci.
class BoardWindowTest : public testing::Test {
protected:
    template <typename Control = QWidget> Control* Find(const char* name) {
        auto* control = form.findChild<Control*>(name);
        // A missing control fails the test with its name, but the null is still returned, so a
        // caller that goes on uses it only after an ASSERT.
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    // Checks that a press raised no dialog: no modal widget is active and every other top-level
    // window is hidden.
    void ExpectOnlyTheBoardShown() {
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        for (QWidget* window : QApplication::topLevelWidgets())
            EXPECT_TRUE(window == &form || !window->isVisible())
                << window->metaObject()->className();
    }

    RecordingCommandSender sender;
    Mcidevice mci{sender};
    TForm1 form{mci, "/home/ann/SoundCard/rore/"};
};

TEST_F(BoardWindowTest, Window_HasItsCaptionFixedClientSizeAndNoMaximiseBox) {
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Pelorin辅助音效"));
    EXPECT_EQ(form.minimumSize(), QSize(401, 520));
    EXPECT_EQ(form.maximumSize(), QSize(401, 520));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form.font().pixelSize(), 11);
    // The board's own icon, as the desktop shows it, from 16 to 256 pixels.
    EXPECT_EQ(form.windowIcon().pixmap(16, 16).size(), QSize(16, 16));
    EXPECT_EQ(form.windowIcon().pixmap(256, 256).toImage(),
              QImage(":/icons/jinglepad-256.png")
                  .convertToFormat(form.windowIcon().pixmap(256, 256).toImage().format()));
}

TEST_F(BoardWindowTest, Controls_StandAtTheirPlacesWithTheirTexts) {
    const struct {
        const char* name;
        QRect place; // an empty size: only the top-left corner is fixed
        const char* text;
    } controls[] = {
        {"Label1", {16, 8, 0, 0}, "音量："},
        {"Label3", {64, 8, 0, 0}, "小"},
        {"VolumeScrollBar", {80, 8, 161, 17}, nullptr},
        {"Label2", {248, 8, 0, 0}, "大"},
        {"StopButton", {272, 5, 129, 25}, "停止播放"},
        {"PageControl1", {0, 32, 401, 265}, nullptr},
        {"Image1", {0, 296, 401, 193}, nullptr},
        {"WebSiteButton", {0, 496, 401, 25}, "www.jinglepad.example"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* control = Find(c.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parentWidget(), &form);
        // Labels get an empty place because their size follows their text and font, so only their
        // top-left corner is compared.
        if (c.place.isEmpty()) {
            EXPECT_EQ(control->pos(), c.place.topLeft());
        } else {
            EXPECT_EQ(control->geometry(), c.place);
        }
        // Text is compared only on labels and push buttons that have an expected text in the
        // table.
        if (auto* label = qobject_cast<QLabel*>(control); label && c.text) {
            EXPECT_EQ(label->text().toStdString(), c.text);
        }
        if (auto* button = qobject_cast<QPushButton*>(control); button && c.text) {
            EXPECT_EQ(button->text().toStdString(), c.text);
        }
    }
    // The web-site button alone uses a 16-pixel font, larger than the window's 11 pixels.
    EXPECT_EQ(Find("WebSiteButton")->font().pixelSize(), 16);
}

TEST_F(BoardWindowTest, VolumeScrollBar_RunsFromZeroToHundredAndStartsAtHundred) {
    auto* bar = Find<QScrollBar>("VolumeScrollBar");
    EXPECT_EQ(bar->orientation(), Qt::Horizontal);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 100);
}

TEST_F(BoardWindowTest, Pages_AreCaptionedInOrderAndTheFirstIsOpen) {
    auto* pages = Find<QTabWidget>("PageControl1");
    ASSERT_EQ(pages->count(), 4);
    const char* captions[] = {"第一页", "第二页", "第三页", "第四页"};
    for (int page = 0; page < 4; ++page) {
        EXPECT_EQ(pages->tabText(page).toStdString(), captions[page]);
        EXPECT_EQ(pages->widget(page)->objectName(), QString("TabSheet%1").arg(page + 1));
    }
    EXPECT_EQ(pages->currentIndex(), 0);
}

TEST_F(BoardWindowTest, Start_SendsNoCommand) {
    // Building the board must leave the recorder empty; commands come from a press or a move of
    // the volume bar.
    EXPECT_TRUE(sender.commands.empty());
}

struct VolumePosition {
    int position;
    const char* digits;
};

void PrintTo(const VolumePosition& volume, std::ostream* out) {
    *out << "position " << volume.position << " sends " << volume.digits;
}

class BoardVolumeTest : public BoardWindowTest,
                        public testing::WithParamInterface<VolumePosition> {};

TEST_P(BoardVolumeTest, ScrollBarPosition_IsSentWhenMovedAndWithTheNextPress) {
    auto* bar = Find<QScrollBar>("VolumeScrollBar");
    // Moved to 37 first so that every parameter, 100 included, is a change from the current value
    // and sends its command; the commands of that first move are cleared.
    bar->setValue(37);
    sender.commands.clear();
    bar->setValue(GetParam().position);
    // The volume sent is ten times the position in four digits: position 50 gives 500, sent as
    // 0500.
    const std::string volumeCommand =
        std::string("setaudio mediaDevice volume to ") + GetParam().digits;
    EXPECT_THAT(sender.commands, ElementsAre(volumeCommand));

    sender.commands.clear();
    // The volume sent between open and play is the one last set by the bar, not the starting
    // value.
    Find<QPushButton>("Button17")->click();
    EXPECT_THAT(sender.commands,
                ElementsAre("close mediaDevice",
                            "open /home/ann/SoundCard/rore/打雷.mp3 alias mediaDevice",
                            volumeCommand, "play mediaDevice"));
}

// The name function turns each parameter into a test name such as Position50.
INSTANTIATE_TEST_SUITE_P(Positions, BoardVolumeTest,
                         testing::Values(VolumePosition{100, "1000"}, VolumePosition{50, "0500"},
                                         VolumePosition{7, "0070"}, VolumePosition{0, "0000"}),
                         [](const auto& info) {
                             return "Position" + std::to_string(info.param.position);
                         });

TEST_F(BoardWindowTest, StopButton_ClosesTheSound) {
    // Stop sends a close even though nothing was played.
    Find<QPushButton>("StopButton")->click();
    EXPECT_THAT(sender.commands, ElementsAre("close mediaDevice"));
}

TEST_F(BoardWindowTest, WebSiteButton_DoesNothing) {
    // Shown first so that any dialog the click might open would count as a visible top-level
    // window.
    form.show();
    Find<QPushButton>("WebSiteButton")->click();
    EXPECT_TRUE(sender.commands.empty());
    ExpectOnlyTheBoardShown();
}

TEST_F(BoardWindowTest, PressOfAMissingSound_ClosesTheAliasAgainAndShowsNothing) {
    const std::string open = "open /home/ann/SoundCard/rore/打雷.mp3 alias mediaDevice";
    sender.failing = {open};
    form.show();
    Find<QPushButton>("Button17")->click();
    // A failed open is followed by a second close and by neither a volume nor a play command.
    EXPECT_THAT(sender.commands, ElementsAre("close mediaDevice", open, "close mediaDevice"));
    ExpectOnlyTheBoardShown();
}

TEST_F(BoardWindowTest, Rendering_ShowsThePictureInImage1AndTheSoundButtonsOnTheOpenPage) {
    // Renders the board's client area into an image of the window's fixed size.
    const QImage window = form.grab().toImage();
    ASSERT_EQ(window.size(), QSize(401, 520));
    // The same picture drawn at Image1's size; Image1's top-left is at (0, 296), so each point is
    // shifted by that offset in the window image.
    const QImage picture = DrawBoardPicture({401, 193});
    for (const QPoint inPicture :
         {QPoint(5, 5), QPoint(73, 97), QPoint(200, 150), QPoint(395, 188)}) {
        SCOPED_TRACE(inPicture.x());
        EXPECT_EQ(window.pixel(inPicture + QPoint(0, 296)), picture.pixel(inPicture));
    }

    // Each visible sound button shows its caption: dark text pixels inside its rectangle.
    auto hasText = [&window](QRect area) {
        // Any pixel with a gray level below 80 counts as a text pixel.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(window.pixel(x, y)) < 80)
                    return true;
        return false;
    };
    auto* first = Find<QPushButton>("Button1");
    const QRect firstArea(first->mapTo(&form, QPoint(0, 0)), first->size());
    // Button1's rectangle in window coordinates, shrunk by 4 pixels on each side so that button
    // borders do not count as text.
    EXPECT_TRUE(hasText(firstArea.adjusted(4, 4, -4, -4)));
    EXPECT_TRUE(hasText(QRect(272, 5, 129, 25).adjusted(4, 4, -4, -4)));
    // The web-site button reaches 496 + 25 = 521, past the image's last row 519, so this area is
    // cut to 24 rows.
    EXPECT_TRUE(hasText(QRect(0, 496, 401, 24).adjusted(4, 4, -4, -4)));
}

TEST_F(BoardWindowTest, FourthPage_ShowsButtonsOneTwentyOneToOneTwentySeven) {
    auto* pages = Find<QTabWidget>("PageControl1");
    // Visibility needs the window shown; then only the buttons of the current page are visible.
    form.show();
    pages->setCurrentIndex(3);
    // Buttons 121 to 127 sit on the fourth page, so every button from 1 to 120 is expected hidden.
    for (int number = 1; number <= 127; ++number)
        EXPECT_EQ(Find(QString("Button%1").arg(number).toUtf8().constData())->isVisible(),
                  number > 120)
            << number;
}

TEST(SoundFolderTest, SoundFolder_IsSoundCardRoreUnderHome) {
    const struct {
        const char* home;
        const char* folder;
    } cases[] = {{"/home/ann", "/home/ann/SoundCard/rore/"},
                 {"/home/ann/", "/home/ann/SoundCard/rore/"},
                 {"/home/ann lee", "/home/ann lee/SoundCard/rore/"}};
    // A trailing slash on home gives no doubled slash, and a space stays in the folder as it is.
    for (const auto& c : cases)
        EXPECT_EQ(SoundFolderUnder(c.home), c.folder) << c.home;
}

TEST(BoardPictureTest, Picture_ShowsAnOrangeLoudspeakerAndGreenWaveOnABlueSky) {
    const QImage picture = DrawBoardPicture({401, 193});
    ASSERT_EQ(picture.size(), QSize(401, 193));
    // A sky pixel near the top-left must be bluer than it is red by more than 40.
    const QColor sky = picture.pixelColor(5, 5);
    EXPECT_GT(sky.blue(), sky.red() + 40);
    const QColor speaker = picture.pixelColor(73, 97);
    EXPECT_GT(speaker.red(), 200);
    EXPECT_LT(speaker.blue(), 100);
    int greenWavePixels = 0;
    // Scans column 300 from row 40 to 149 for at least one bright green pixel of the wave: green
    // above 180 and red below 180.
    for (int y = 40; y < 150; ++y) {
        const QColor c = picture.pixelColor(300, y);
        greenWavePixels += c.green() > 180 && c.red() < 180;
    }
    EXPECT_GT(greenWavePixels, 0);
}

} // namespace
} // namespace tovrik::test
