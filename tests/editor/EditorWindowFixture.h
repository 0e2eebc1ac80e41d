// The editor-window fixture shared by the editor window's command and save
// tests.
#pragma once

#include "recorder/core/WorkFiles.h"
#include "recorder/editor/Edit.h"
#include "tests/support/ConstantBlock.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SimulatedWaveOut.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace tovrik::test {

// The editor window over a recording of a chosen length in a temporary work
// folder, with scripted dialogs.
class EditorWindow : public testing::Test {
protected:
    EditorWindow() {
        state.WorkFolder = folder.path().string();
        SetWorkFileNames(state);
        state.BlockPeakTables.assign(PeakTableSize, BlockExtremes{});
    }

    // A capture file "Tovrik.raw" of `blocks` Blocks of silence.
    void Record(std::uint32_t blocks) {
        std::ofstream(state.CaptureFileName, std::ios::binary);
        std::filesystem::resize_file(state.CaptureFileName, std::uintmax_t{blocks} * BlockBytes);
        OpenCapture(blocks);
    }

    // A capture file of `blocks` Blocks in which every left sample is `left`
    // and every right sample `right`, with its peak tables.
    void RecordTone(std::uint32_t blocks, std::int16_t left, std::int16_t right) {
        const std::vector<std::uint8_t> block = ConstantBlock(left, right);
        std::ofstream file(state.CaptureFileName, std::ios::binary);
        for (std::uint32_t b = 1; b <= blocks; ++b) {
            file.write(reinterpret_cast<const char*>(block.data()), BlockBytes);
            state.BlockPeakTables[b] = {left, left, right, right};
        }
        file.close();
        OpenCapture(blocks);
    }

    void OpenCapture(std::uint32_t blocks) {
        state.AudioStream =
            std::make_unique<FileStream>(state.CaptureFileName, FileStream::Mode::ReadWrite);
        state.LengthBlocks = blocks;
    }

    void Open() {
        editor = std::make_unique<TFormEdit>(state, EditorServices{output,
                                                                   dialogs,
                                                                   system,
                                                                   [this] { ++offers; },
                                                                   [this] { ++returns; },
                                                                   [this] { ++saveSettingsShown; },
                                                                   {}});
        editor->show();
    }

    const Level& CurrentLevel() { return editor->Document().Segments.Current(); }

    void SendMouse(QEvent::Type type, int x, int y, Qt::MouseButton button,
                   Qt::MouseButtons buttons) {
        QWidget* client = editor->ScrollBar->parentWidget();
        const QPointF local(x, y);
        QMouseEvent event(type, local, client->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(client, &event);
    }

    TempDir folder;
    SharedState state;
    ScriptedDialogs dialogs;
    FakeSystem system;
    SimulatedWaveOut output;
    std::unique_ptr<TFormEdit> editor;
    int offers = 0;
    int returns = 0;
    int saveSettingsShown = 0;
};

} // namespace tovrik::test
