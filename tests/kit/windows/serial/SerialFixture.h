// A serial window on a scripted port and the virtual clock.
#pragma once
#include "FakePort.h"
#include "MessageBox.h"
#include "QtPrinting.h"
#include "SerialForm.h"
#include "TickCounter.h"

#include <gtest/gtest.h>

class SerialFixture : public ::testing::Test {
protected:
    void SetUp() override {
        provider = InstallScriptedCom1(port);
        platform::ShownMessageBoxes().clear();
        previousAnswerer = platform::SetMessageBoxAnswerer(
            [this](const platform::MessageBoxCall&) { return boxAnswer; });
        form = std::make_unique<TSerialForm>();
        form->Timer1->stop();
        SerialForm = form.get();
    }
    void TearDown() override {
        SerialForm = nullptr;
        form.reset();
        delete port; // still ours when the test never opened it
        platform::SetMessageBoxAnswerer(previousAnswerer);
        platform::SetPortProvider(nullptr);
    }
    // After a successful open the form owns the port; keep a view of it.
    FakePort* OpenPort() {
        FakePort* view = port;
        EXPECT_TRUE(form->Link->DoOpenPort());
        port = nullptr;
        return view;
    }
    QStringList History() const { return form->MemoHistory->Lines(); }

    platform::VirtualClock clock{0xFFFFF000}; // wraps a few seconds in
    platform::ScopedTickSource useClock{clock};
    std::shared_ptr<FakeProvider> provider;
    FakePort* port = nullptr;
    std::unique_ptr<TSerialForm> form;
    int boxAnswer = platform::IDOK;
    platform::MessageBoxAnswerer previousAnswerer;
};
