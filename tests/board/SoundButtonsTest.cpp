// Tests of the board's 127 sound buttons and the files they play.

#include "board/Unit1.h"

#include "tests/board/BoardFakes.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QPushButton>
#include <QTabWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>

namespace tovrik::test {
namespace {

using testing::ElementsAre;

// The sound each button plays, in button order.
constexpr std::array<const char*, 127> ExpectedSounds{
    "110热线",    "AK47开枪",   "Readygo",    "DJ搓碟",     "Windows",     "八戒背媳妇",
    "暴笑声",     "鄙视声",     "鞭打男人",   "不爽声",     "冲锋号",      "冲马桶",
    "催缴电话费", "打饱嗝",     "打呼噜",     "打架现场",   "打雷",        "打喷嚏",
    "打人",       "打人拳声",   "大雨",       "刀剑出鞘",   "倒硬币",      "到水",
    "动感片头",   "斗地主胜利", "赌神出场",   "多人笑声",   "放屁声",      "非诚勿扰灯",
    "非诚勿扰男", "非诚勿扰女", "风趣1",      "风趣2",      "风趣3",       "搞笑1",
    "搞笑2",      "搞笑3",      "搞笑4",      "搞笑5",      "搞笑6",       "搞笑7",
    "搞笑铃声",   "搞笑忐忑",   "给枪上膛",   "狗叫",       "狗叫音效",    "鼓声",
    "鬼火声",     "哈欠声",     "河畔舞曲",   "猴子请救兵", "蝴蝶泉边",    "欢呼掌声",
    "欢快音效",   "火车鸣笛",   "火灾报警",   "货车鸣笛",   "机枪扫射",    "鸡叫进行曲",
    "激烈掌声",   "尖叫声",     "贱笑",       "紧张气氛",   "精神病热线",  "警车",
    "救护车",     "卡通声音",   "开枪",       "酷节奏音效", "狂舞音效",    "狼叫",
    "玛丽过关",   "摩托车",     "魔幻气氛",   "男鬼叫声",   "男孩哭声",    "男麦",
    "男人咳嗽",   "男人笑声",   "女鬼叫声",   "女孩哭声",   "女麦",        "女麦骚",
    "女人呻吟",   "气势片头",   "汽车鸣笛",   "汽车漂移",   "汽发动车",    "前奏音效",
    "枪声激战",   "枪声枪战",   "敲键盘",     "敲锣声",     "敲门",        "敲钟声",
    "轻微掌声",   "群斗剑击",   "群众笑声",   "热舞音效",   "刹车",        "伤感音乐",
    "圣诞节音效", "手枪声音",   "娃娃搞笑",   "望春风",     "乌鸦飞过",    "羡慕声",
    "小孩对骂",   "小孩笑声",   "小男孩哭声", "小女孩哭声", "Kestrin搞笑", "邪恶笑声",
    "心跳声",     "新闻联播",   "英文正数",   "婴儿哭声",   "婴儿笑声",    "砸玻璃声",
    "战争枪声",   "直升飞机",   "重低音类",   "Veldan搞笑", "Veldan笑声",  "阻击枪声",
    "做人厚道点"};

// Expected paths are this string followed directly by a sound name and extension, so it ends with
// a slash. No files exist here, so every button falls back to the .mp3 name.
const std::string Folder = "/home/ann/SoundCard/rore/";

// The form sends its commands through an Mcidevice to a recording sender, so a click can be
// checked as its exact list of command strings without any audio.
class SoundButtonsTest : public testing::Test {
protected:
    // Buttons are found by object name; a missing number gives null, which is checked for 128.
    QPushButton* Button(int number) {
        return form.findChild<QPushButton*>(QString("Button%1").arg(number));
    }

    RecordingCommandSender sender;
    Mcidevice mci{sender};
    TForm1 form{mci, Folder};
};

TEST_F(SoundButtonsTest, EveryButton_StandsOnItsPageAndPlace) {
    // These six buttons are 99 pixels wide instead of 97.
    const std::set<int> wide{46, 47, 50, 51, 54, 58};
    for (int number = 1; number <= 127; ++number) {
        SCOPED_TRACE(number);
        QPushButton* button = Button(number);
        ASSERT_NE(button, nullptr);
        // Forty buttons fill a page in rows of four. For button 127: 126 / 40 + 1 gives page 4,
        // and 126 % 40 gives index 6, which is column 2, row 1, at (192, 24).
        const int page = (number - 1) / 40 + 1;
        const int index = (number - 1) % 40;
        EXPECT_EQ(button->parentWidget()->objectName(), QString("TabSheet%1").arg(page));
        // Cells are 96 by 24 apart, while buttons are 97 by 25, so neighbours overlap by one pixel
        // (three for the wide ones).
        EXPECT_EQ(button->geometry(),
                  QRect(96 * (index % 4), 24 * (index / 4), wide.contains(number) ? 99 : 97, 25));
    }
    // Exactly 127 buttons exist.
    EXPECT_EQ(Button(128), nullptr);
}

TEST_F(SoundButtonsTest,
       EveryButton_IsCaptionedWithItsSoundName_ButtonTwentyFourWithTheUsualSpelling) {
    for (int number = 1; number <= 127; ++number) {
        SCOPED_TRACE(number);
        // Only button 24's caption differs from its list entry; its file name in the next test
        // still uses the list's spelling.
        const char* expected = number == 24 ? "倒水" : ExpectedSounds[number - 1];
        EXPECT_EQ(Button(number)->text().toStdString(), expected);
    }
}

TEST_F(SoundButtonsTest,
       EveryButton_PlaysExactlyItsOwnSoundFromTheSoundFolder_AndShowsItsFullPathAsTooltip) {
    for (int number = 1; number <= 127; ++number) {
        SCOPED_TRACE(number);
        // Cleared each time so that only this click's commands are compared.
        sender.commands.clear();
        Button(number)->click();
        const std::string path = Folder + ExpectedSounds[number - 1] + ".mp3";
        EXPECT_EQ(Button(number)->toolTip().toStdString(), path);
        // Each click closes first, even when nothing is open, then opens the full path and sets
        // volume 1000, the top of the accepted range, before playing.
        EXPECT_THAT(sender.commands,
                    ElementsAre("close mediaDevice", "open " + path + " alias mediaDevice",
                                "setaudio mediaDevice volume to 1000", "play mediaDevice"));
    }
}

TEST_F(SoundButtonsTest, PagesHoldFortyFortyFortyAndSevenButtons) {
    auto* pages = form.findChild<QTabWidget*>("PageControl1");
    ASSERT_EQ(pages->count(), 4);
    // The counts 40 + 40 + 40 + 7 make the 127 buttons.
    const std::array<int, 4> counts{40, 40, 40, 7};
    for (int page = 0; page < 4; ++page)
        EXPECT_EQ(pages->widget(page)->findChildren<QPushButton*>().size(), counts[page]);
}

} // namespace
} // namespace tovrik::test

namespace tovrik::test {
namespace {

// Without "<name>.mp3" a button plays the first of .flac, .ogg, .opus and
// .wav that is there, and its tooltip, asked for when it is to show, names
// that file as the folder holds it then.
TEST(SoundButtonFallback, PlaysTheFirstFileThereInOrderAndTheTooltipNamesIt) {
    // The folder starts empty and files are added one at a time, so each step shows which
    // extension wins among those present.
    TempDir folder;
    const std::string soundFolder = folder.path().string() + "/";
    RecordingCommandSender sender;
    Mcidevice mci{sender};
    TForm1 form{mci, soundFolder};
    // Index 16 in ExpectedSounds.
    auto* button = form.findChild<QPushButton*>("Button17"); // 打雷
    const std::string stem = soundFolder + "打雷";
    // Sends the ToolTip help event a button gets just before its tooltip shows, so the button
    // recomputes the text from the folder's current contents.
    const auto tooltip = [&] {
        QHelpEvent event(QEvent::ToolTip, {1, 1}, button->mapToGlobal(QPoint(1, 1)));
        QCoreApplication::sendEvent(button, &event);
        return button->toolTip().toStdString();
    };
    // Returns the second recorded command, the open that follows close, or an empty string if
    // fewer than two were sent.
    const auto played = [&] {
        sender.commands.clear();
        button->click();
        return sender.commands.size() > 1 ? sender.commands[1] : std::string();
    };

    // With no file present, the tooltip still names the .mp3 file.
    EXPECT_EQ(tooltip(), stem + ".mp3");
    // Files are created in reverse order of preference, so each new one outranks all present; .mp3
    // comes last and wins over the rest. Only existence matters, since the recording sender never
    // opens the file.
    for (const char* extension : {".wav", ".opus", ".ogg", ".flac", ".mp3"}) {
        SCOPED_TRACE(extension);
        std::ofstream(stem + extension) << "sound";
        EXPECT_EQ(tooltip(), stem + extension);
        EXPECT_EQ(played(), "open " + stem + extension + " alias mediaDevice");
    }
}

} // namespace
} // namespace tovrik::test
