// The whole program on the simulated bench and the virtual clock, started as a
// user starts it: the serial window shown modally and Ok pressed.
#pragma once
#include "LinkFixture.h"
#include "MainForm.h"
#include "ProgramWindows.h"

#include <QDir>
#include <QTimer>

class SessionFixture : public LinkFixture {
protected:
    void SetUp() override { Start(sim::BenchOptions{}); }
    void Start(const sim::BenchOptions& options) {
        previousFolder = QDir::currentPath();
        bench = std::make_shared<sim::SimulatedBench>(options);
        sim::InstallSimulatedBench(bench);
        previousAnswerer = platform::SetMessageBoxAnswerer(
            [this](const platform::MessageBoxCall&) { return boxAnswer; });
        CreateProgramWindows();
        // Ticks as fast as the event loop runs, each one 200 ms of virtual time.
        SerialForm->Timer1->setInterval(0);
        ticking =
            QObject::connect(SerialForm->Timer1, &QTimer::timeout, [this] { clock.Advance(200); });
        // A guard against a flow that never ends.
        QTimer::singleShot(60000, SerialForm, [] { SerialForm->SetModalResult(mrCancel); });
    }
    void TearDown() override {
        QDir::setCurrent(previousFolder);
        DestroyProgramWindows();
        platform::SetMessageBoxAnswerer(previousAnswerer);
        platform::SetPortProvider(nullptr);
    }
    // The kit firmware file in the current folder, as the program expects it.
    void FirmwareInCurrentFolder() {
        QDir::setCurrent(folder.path());
        FirmwareFile("KIT7316.ALD");
    }
    // Start-up with Ok pressed on the serial window, as the user does.
    void Connect() {
        FirmwareInCurrentFolder();
        QTimer::singleShot(0, SerialForm, [] { SerialForm->btnOk->click(); });
        MainForm->FormShow(MainForm);
        // From now on the serial window's ticks take real time again: events
        // handled during reads and sampling must not move the clock.
        QObject::disconnect(ticking);
        SerialForm->Timer1->setInterval(200);
    }
    // One tick of automatic reading, 100 ms after the last.
    void ReadingTick() {
        ASSERT_TRUE(MainForm->Timer1->isActive());
        clock.Advance(MainForm->Timer1->interval());
        MainForm->Timer1Timer(MainForm->Timer1);
    }
    static double Volts(int channel) {
        return VoltLabels[channel]->text().mid(1).chopped(1).toDouble();
    }
    QString previousFolder;
    QMetaObject::Connection ticking;
};
