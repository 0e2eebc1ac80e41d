// The manual's table of sound files: one row per board button, with the
// button's page, caption and the file its press opens.
#include "board/Unit1.h"

#include "tests/board/BoardFakes.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tovrik::test {
namespace {

struct ManualRow {
    int button;
    QString page;
    QString caption;
    QString file;
};

// Reads the whole manual at TOVRIK_MANUAL and collects, in file order, every table row of four
// cells whose first cell is a number; a row whose cells hold markup does not match.
std::vector<ManualRow> ReadManualRows() {
    std::ifstream in(TOVRIK_MANUAL);
    std::stringstream text;
    text << in.rdbuf();
    const QString html = QString::fromStdString(text.str());
    const QRegularExpression row(
        "<tr><td>(\\d+)</td><td>([^<]*)</td><td>([^<]*)</td><td>([^<]*)</td></tr>");
    std::vector<ManualRow> rows;
    for (auto match = row.globalMatch(html); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        rows.push_back({m.captured(1).toInt(), m.captured(2), m.captured(3), m.captured(4)});
    }
    return rows;
}

TEST(ManualSoundNames, ListEveryButtonWithItsPageCaptionAndTheFileItPlays) {
    RecordingCommandSender sender;
    Mcidevice mci{sender};
    TForm1 form{mci, "/sounds/"};
    auto* pages = form.findChild<QTabWidget*>("PageControl1");
    ASSERT_NE(pages, nullptr);

    const std::vector<ManualRow> rows = ReadManualRows();
    ASSERT_EQ(rows.size(), 127u);
    for (int number = 1; number <= 127; ++number) {
        SCOPED_TRACE(number);
        // Rows must come in button order: row n describes button n.
        const ManualRow& row = rows[static_cast<std::size_t>(number - 1)];
        EXPECT_EQ(row.button, number);
        auto* button = form.findChild<QPushButton*>(QStringLiteral("Button%1").arg(number));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(row.caption, button->text());
        // The page is found through the button's parent widget, so each button must sit directly
        // on its tab page.
        EXPECT_EQ(row.page, pages->tabText(pages->indexOf(button->parentWidget())));

        sender.commands.clear();
        button->click();
        // Index 1 is the open command, after the close a press sends first; the size check guards
        // that index.
        ASSERT_GE(sender.commands.size(), 2u);
        EXPECT_EQ(sender.commands[1],
                  "open /sounds/" + row.file.toStdString() + " alias mediaDevice");
    }
}

} // namespace
} // namespace tovrik::test
