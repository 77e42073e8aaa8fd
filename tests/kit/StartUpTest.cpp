// Start-up as a user sees it: the serial window shown modally, Ok pressed,
// the module found on the simulated bench, and the main window captioned.
#include "LinkFixture.h"
#include "Program.h"
#include "MainForm.h"

#include <QDir>
#include <QTimer>

namespace {
class StartUpFixture : public LinkFixture {
protected:
    void SetUp() override {
        previousFolder = QDir::currentPath();
        bench = std::make_shared<sim::SimulatedBench>(sim::BenchOptions{});
        sim::InstallSimulatedBench(bench);
        previousAnswerer = platform::SetMessageBoxAnswerer(
            [this](const platform::MessageBoxCall&) { return boxAnswer; });
        CreateProgramWindows();
        // Ticks as fast as the event loop runs, each one 200 ms of virtual time.
        SerialForm->Timer1->setInterval(0);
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
    QString previousFolder;
};
} // namespace

TEST_F(StartUpFixture, OkFindsTheModuleAndCaptionsTheMainWindow) {
    FirmwareInCurrentFolder();
    EXPECT_TRUE(SerialForm->btnOk->isDefault());
    QTimer::singleShot(0, SerialForm, [] { SerialForm->btnOk->click(); });
    MainForm->FormShow(MainForm);
    EXPECT_EQ(MainForm->windowTitle(), "Orvex QDC7316 on \\\\.\\COM2");
    EXPECT_TRUE(MainForm->AUTOREADcheckbox->isChecked());
    EXPECT_TRUE(MainForm->Timer1->isActive());
    EXPECT_TRUE(SerialForm->MemoHistory->Lines().contains("Rejected; no RTS-CTS loopback."));
    EXPECT_EQ(SerialForm->State, 9);
    EXPECT_FALSE(SerialForm->isVisible());
}

TEST_F(StartUpFixture, CancelLeavesTheMainWindowNotConnected) {
    FirmwareInCurrentFolder();
    QTimer::singleShot(0, SerialForm, [] { SerialForm->btnCancel->click(); });
    MainForm->FormShow(MainForm);
    EXPECT_EQ(MainForm->windowTitle(), "QDC7316 Evaluation Kit - Not Connected");
    EXPECT_FALSE(MainForm->Timer1->isActive());
    EXPECT_FALSE(MainForm->AUTOREADcheckbox->isChecked());
}

TEST_F(StartUpFixture, ClosingTheMainWindowStopsTheLink) {
    FirmwareInCurrentFolder();
    QTimer::singleShot(0, SerialForm, [] { SerialForm->btnOk->click(); });
    MainForm->FormShow(MainForm);
    ASSERT_TRUE(SerialForm->PortOpen());
    MainForm->close();
    EXPECT_FALSE(SerialForm->PortOpen());
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::Monitor);
}
