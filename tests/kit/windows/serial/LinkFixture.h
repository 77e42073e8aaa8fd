// A serial window on the simulated bench and the virtual clock, with the kit
// firmware file copied into a temporary folder under the name each kind wants.
#pragma once
#include "Application.h"
#include "MessageBox.h"
#include "QtPrinting.h"
#include "SerialForm.h"
#include "ModuleKinds.h"
#include "SimulatedBench.h"
#include "TextLines.h"
#include "TickCounter.h"

#include <QTemporaryDir>

#include <filesystem>
#include <gtest/gtest.h>

class LinkFixture : public ::testing::Test, public FirmwareCopies {
protected:
    void StartBench(const sim::BenchOptions& options = {}) {
        bench = std::make_shared<sim::SimulatedBench>(options);
        sim::InstallSimulatedBench(bench);
        platform::ShownMessageBoxes().clear();
        previousAnswerer = platform::SetMessageBoxAnswerer(
            [this](const platform::MessageBoxCall&) { return boxAnswer; });
        form = std::make_unique<TSerialForm>();
        form->Timer1->stop(); // the test drives the ticks
        SerialForm = form.get();
    }
    void TearDown() override {
        SerialForm = nullptr;
        form.reset();
        platform::SetMessageBoxAnswerer(previousAnswerer);
        platform::SetPortProvider(nullptr);
    }
    // One timer tick 200 ms after the last; records every label text shown.
    void Tick() {
        clock.Advance(200);
        form->Timer1Timer(form->Timer1);
        Note();
    }
    void Note() {
        for (const QString& text : {form->LabelState->text(), form->LabelStatus->text()})
            if (!seen.contains(text))
                seen << text;
    }
    // Ticks until the state is reached; false after maxTicks.
    bool RunUntil(int state, int maxTicks = 2000) {
        for (int i = 0; i < maxTicks; ++i) {
            if (form->Link->State == state)
                return true;
            Tick();
        }
        return form->Link->State == state;
    }
    // A link that stops at the monitor, before any baud change or load.
    bool ReachMonitor(sim::ModuleKind kind, const QString& file) {
        sim::BenchOptions options;
        options.kind = kind;
        StartBench(options);
        form->SelectFilename(FirmwareFile(file));
        form->menuAdvFastestBaud->setChecked(false);
        form->menuAdvAutoDownload->setChecked(false);
        form->btnOkClick();
        return RunUntil(6);
    }
    QStringList History() const { return form->MemoHistory->Lines(); }

    platform::VirtualClock clock;
    platform::ScopedTickSource useClock{clock};
    std::shared_ptr<sim::SimulatedBench> bench;
    std::unique_ptr<TSerialForm> form;
    QStringList seen;
    int boxAnswer = platform::IDOK;
    platform::MessageBoxAnswerer previousAnswerer;
};
