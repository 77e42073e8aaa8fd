// The program's windows with the serial window running the kit firmware on a
// scripted port and the virtual clock: every reply is chosen by the test.
#pragma once
#include "FakePort.h"
#include "MainForm.h"
#include "MessageBox.h"
#include "ProgramWindows.h"
#include "SerialForm.h"
#include "TickCounter.h"

#include <QString>

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <string>

class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        provider = InstallScriptedCom1(port);
        platform::ShownMessageBoxes().clear();
        previousAnswerer = platform::SetMessageBoxAnswerer(
            [](const platform::MessageBoxCall&) { return platform::IDOK; });
        CreateProgramWindows();
        SerialForm->Timer1->stop();
        MainForm->Timer1->stop();
        ASSERT_TRUE(SerialForm->Link->DoOpenPort());
        SerialForm->cbAppEnabled->setChecked(true);
        SerialForm->cbSkipNulls->setChecked(true);
    }
    void TearDown() override {
        DestroyProgramWindows();
        platform::SetMessageBoxAnswerer(previousAnswerer);
        platform::SetPortProvider(nullptr);
    }
    // The firmware answers "R" with these four characters and its prompt.
    void Answer(const std::string& reply) { port->answers['R'] = "R" + reply + ">"; }
    void Read(const std::string& reply) {
        Answer(reply);
        MainForm->UpdateButtonClick(MainForm->UpdateButton);
    }
    // Raw reply of a code, left-justified in 16 bits.
    static std::string ReplyOf(int code) {
        return QString("%1").arg((code & 0xFFF) << 4, 4, 16, QChar('0')).toUpper().toStdString();
    }
    void Select(const std::array<int, 5>& items) {
        std::array<QComboBox*, 5> fields = {MainForm->ComboBox1, MainForm->ComboBox2,
                                            MainForm->ComboBox3, MainForm->ComboBox4,
                                            MainForm->ComboBox5};
        for (int i = 0; i < 5; ++i)
            fields[i]->setCurrentIndex(items[i]);
        MainForm->CtrlWordComboBoxChange(MainForm->ComboBox2);
    }

    platform::VirtualClock clock;
    platform::ScopedTickSource useClock{clock};
    std::shared_ptr<FakeProvider> provider;
    FakePort* port = nullptr; // owned by the serial window once opened
    platform::MessageBoxAnswerer previousAnswerer;
};
