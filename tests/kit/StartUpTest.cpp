// Start-up as a user sees it: the serial window shown modally, Ok pressed,
// the module found on the simulated bench, and the main window captioned.
#include "ChannelPalette.h"
#include "ConverterSettings.h"
#include "GraphForm.h"
#include "GraphPainter.h"
#include "MainForm.h"
#include "SessionFixture.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {
// Steady levels, so that each mode has one right answer.
sim::BenchOptions LevelBench() {
    sim::BenchOptions options;
    const double levels[8] = {1.0, 0.25, 3.0, 2.0, 0.5, 1.5, 4.0, 3.5};
    for (int ch = 0; ch < 8; ++ch)
        options.inputs[ch] = sim::Signal::Dc(levels[ch]);
    options.noiseLsb = 0.5;
    return options;
}

class LevelFixture : public SessionFixture {
protected:
    void SetUp() override { Start(LevelBench()); }
};
} // namespace

TEST_F(SessionFixture, OkFindsTheModuleAndCaptionsTheMainWindow) {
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

TEST_F(SessionFixture, CancelLeavesTheMainWindowNotConnected) {
    FirmwareInCurrentFolder();
    QTimer::singleShot(0, SerialForm, [] { SerialForm->btnCancel->click(); });
    MainForm->FormShow(MainForm);
    EXPECT_EQ(MainForm->windowTitle(), "QDC7316 Evaluation Kit - Not Connected");
    EXPECT_FALSE(MainForm->Timer1->isActive());
    EXPECT_FALSE(MainForm->AUTOREADcheckbox->isChecked());
}

TEST_F(SessionFixture, ClosingTheMainWindowStopsTheLink) {
    FirmwareInCurrentFolder();
    QTimer::singleShot(0, SerialForm, [] { SerialForm->btnOk->click(); });
    MainForm->FormShow(MainForm);
    ASSERT_TRUE(SerialForm->PortOpen());
    MainForm->close();
    EXPECT_FALSE(SerialForm->PortOpen());
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::Monitor);
}

namespace {
// Runs the application's event loop as the program does, with the action as its
// first event; the result is the loop's exit code, or -1 when it did not end.
int RunUntilQuit(const std::function<void()>& action) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(10000);
    QTimer::singleShot(0, MainForm, action);
    return QCoreApplication::exec();
}
} // namespace

// Closing the main window ends the program while the serial window is shown
// beside it (View, COM Port Debug): the link is stopped and every window goes.
TEST_F(SessionFixture, ClosingTheMainWindowQuitsWithTheSerialWindowShown) {
    Connect();
    MainForm->show();
    MainForm->menuViewCOMPortDebug1->trigger();
    ASSERT_TRUE(SerialForm->isVisible());
    ASSERT_TRUE(SerialForm->PortOpen());
    boxAnswer = platform::IDNO; // no saving of the real-time graph
    EXPECT_EQ(RunUntilQuit([] { MainForm->close(); }), 0);
    EXPECT_FALSE(MainForm->isVisible());
    EXPECT_FALSE(SerialForm->isVisible());
    EXPECT_FALSE(GraphForm->isVisible());
    EXPECT_FALSE(SerialForm->PortOpen());
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::Monitor);
}

// Closed while the serial window is shown modally during a connection: the
// modal showing ends as Cancel, the start-up goes no further and the program ends.
TEST_F(SessionFixture, ClosingTheMainWindowDuringTheConnectionQuits) {
    FirmwareInCurrentFolder();
    int stateAtClose = -1;
    bool formShowReturned = false;
    const int code = RunUntilQuit([&] {
        MainForm->show();
        QTimer::singleShot(0, SerialForm, [&] {
            SerialForm->btnOk->click();
            QTimer::singleShot(0, MainForm, [&] {
                stateAtClose = SerialForm->State;
                MainForm->close();
            });
        });
        MainForm->FormShow(MainForm);
        formShowReturned = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(formShowReturned);
    EXPECT_GT(stateAtClose, 0);
    EXPECT_LT(stateAtClose, 9);
    EXPECT_FALSE(SerialForm->isVisible());
    EXPECT_FALSE(SerialForm->PortOpen());
    EXPECT_FALSE(GraphForm->isVisible()); // the start-up did not go on after the close
    EXPECT_FALSE(MainForm->Timer1->isActive());
}

// The serial window's close button and Esc hide it when it is shown beside the
// main window, and end a modal showing as Cancel.
TEST_F(SessionFixture, SerialWindowCloseAndEscape) {
    Connect();
    for (bool escape : {false, true}) {
        MainForm->menuViewCOMPortDebug1->trigger();
        ASSERT_TRUE(SerialForm->isVisible());
        if (escape)
            QTest::keyClick(SerialForm, Qt::Key_Escape);
        else
            EXPECT_TRUE(SerialForm->close());
        EXPECT_FALSE(SerialForm->isVisible()) << escape;
        EXPECT_TRUE(SerialForm->PortOpen()) << escape; // hiding keeps the link
        QTimer::singleShot(0, SerialForm, [escape] {
            if (escape)
                QTest::keyClick(SerialForm, Qt::Key_Escape);
            else
                SerialForm->close();
        });
        EXPECT_EQ(SerialForm->ShowModal(), mrCancel) << escape;
        EXPECT_FALSE(SerialForm->isVisible()) << escape;
    }
}

TEST_F(SessionFixture, ConnectedStartShowsLiveReadingsAndTheGraph) {
    Connect();
    ASSERT_EQ(MainForm->windowTitle(), "Orvex QDC7316 on \\\\.\\COM2");
    EXPECT_EQ(MainForm->Timer1->interval(), 100);
    EXPECT_EQ(MainForm->UpdateRateComboBox->currentText(), "100");
    EXPECT_EQ(MainForm->ComboBox1->currentText(), "1 start bit");
    EXPECT_EQ(MainForm->ComboBox2->currentText(), "000 ch0");
    EXPECT_EQ(MainForm->ComboBox3->currentText(), "1 unipolar");
    EXPECT_EQ(MainForm->ComboBox4->currentText(), "1 single-ended");
    EXPECT_EQ(MainForm->ComboBox5->currentText(), "11 normal operation");
    EXPECT_EQ(MainForm->VrefEdit->text(), "4.096");
    EXPECT_EQ(MainForm->StatusLabel->text(), " ");
    EXPECT_NE(CodeLabels[0]->text(), "???"); // the first read
    EXPECT_TRUE(GraphForm->isVisible());
    // The labels wear the graph's colours; the graph holds channel 0 only so far.
    EXPECT_EQ(ChannelLabels[0]->palette().color(QPalette::WindowText), StandardPlotColor(0));
    // The rows of channels not read yet wear the colours their traces will start in.
    for (int ch = 1; ch < 8; ++ch)
        EXPECT_EQ(CodeLabels[ch]->palette().color(QPalette::WindowText), ChannelPaletteColor(ch))
            << ch;
    const unsigned before = GraphForm->Painter->ThisRecord();
    for (int i = 0; i < 10; ++i)
        ReadingTick();
    EXPECT_EQ(GraphForm->Painter->ThisRecord(), before + 10);
    EXPECT_EQ(MainForm->StatusLabel->text(), " ");
}

TEST_F(LevelFixture, ShownVoltagesFollowTheInputsInEveryMode) {
    Connect();
    ASSERT_EQ(SerialForm->State, 9);
    struct Case {
        const char* name;
        std::array<int, 5> items;
        int channel;
        double volts;
    } cases[] = {
        {"unipolar single-ended", {0, 0, 1, 1, 3}, 0, 1.0},
        {"bipolar single-ended at the top code", {0, 6, 0, 1, 3}, 6, 2.047},
        {"bipolar single-ended in range", {0, 5, 0, 1, 3}, 5, 1.5},
        {"unipolar differential", {0, 2, 1, 0, 3}, 2, 1.0},
        {"bipolar differential", {0, 1, 0, 0, 3}, 1, -0.75},
    };
    std::array<QComboBox*, 5> fields = {MainForm->ComboBox1, MainForm->ComboBox2,
                                        MainForm->ComboBox3, MainForm->ComboBox4,
                                        MainForm->ComboBox5};
    for (const Case& c : cases) {
        for (int i = 0; i < 5; ++i)
            fields[i]->setCurrentIndex(c.items[i]);
        MainForm->CtrlWordComboBoxChange(fields[1]);
        for (int i = 0; i < 3; ++i)
            ReadingTick();
        EXPECT_EQ(MainForm->StatusLabel->text(), " ") << c.name;
        EXPECT_NEAR(Volts(c.channel), c.volts, 0.003) << c.name;
    }

    // Scan: every row at once, unipolar single-ended.
    for (int i = 0; i < 5; ++i)
        fields[i]->setCurrentIndex(std::array<int, 5>{0, 0, 1, 1, 3}[i]);
    MainForm->CtrlWordComboBoxChange(fields[2]);
    MainForm->menuInputScanAll1Click();
    ReadingTick();
    const double levels[8] = {1.0, 0.25, 3.0, 2.0, 0.5, 1.5, 4.0, 3.5};
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_NEAR(Volts(ch), levels[ch], 0.003) << ch;
        EXPECT_TRUE(GraphForm->Painter->Channel(ch).Enabled) << ch;
    }
    // With eight channels in the graph, every row takes its channel's colour.
    MainForm->menuColorsStandard1->trigger();
    for (int ch = 0; ch < 8; ++ch)
        for (QLabel* label : {ChannelLabels[ch], VoltLabels[ch], CodeLabels[ch]})
            EXPECT_EQ(label->palette().color(QPalette::WindowText), StandardPlotColor(ch)) << ch;
}

TEST_F(SessionFixture, WithoutAModuleTheProgramStaysNotConnected) {
    sim::BenchOptions options;
    options.faults.noLoopback = true;
    TearDown();
    Start(options);
    FirmwareInCurrentFolder();
    QTimer::singleShot(0, SerialForm, [] { SerialForm->btnOk->click(); });
    // The search fails on every port; then the user gives up.
    int ticks = 0;
    QObject::connect(SerialForm->Timer1, &QTimer::timeout, SerialForm, [&ticks] {
        if (++ticks == 100)
            SerialForm->btnCancel->click();
    });
    MainForm->FormShow(MainForm);
    EXPECT_EQ(MainForm->windowTitle(), "QDC7316 Evaluation Kit - Not Connected");
    EXPECT_EQ(MainForm->StatusLabel->text(), "!");
    EXPECT_FALSE(MainForm->AUTOREADcheckbox->isChecked());
    EXPECT_FALSE(MainForm->Timer1->isActive());
    EXPECT_EQ(MainForm->VrefEdit->text(), "4.096");
    EXPECT_TRUE(GraphForm->isVisible());
}

TEST_F(SessionFixture, CaptionFollowsALaterConnection) {
    Connect();
    ASSERT_EQ(MainForm->windowTitle(), "Orvex QDC7316 on \\\\.\\COM2");
    SerialForm->btnStopClick();
    SerialForm->cbxHwPort->setCurrentText("\\\\.\\COM3");
    SerialForm->menuAdvNoDownloadClick(); // goes on without loading, as on another port
    EXPECT_EQ(MainForm->windowTitle(), "Orvex QDC7316 on \\\\.\\COM3");
}

TEST_F(SessionFixture, PulledCableStopsReadingAndAReconnectResumesIt) {
    Connect();
    ASSERT_EQ(SerialForm->State, 9);
    ReadingTick();
    ASSERT_EQ(MainForm->StatusLabel->text(), " ");
    const unsigned records = GraphForm->Painter->ThisRecord();

    bench->Unplug();
    MainForm->Timer1Timer(MainForm->Timer1); // the read during which the cable goes
    EXPECT_EQ(MainForm->StatusLabel->text(), "?");
    ReadingTick(); // the link is gone: no exchange can take place
    EXPECT_TRUE(SerialForm->MemoHistory->Lines().contains("Device removed: \\\\.\\COM2"));
    EXPECT_EQ(MainForm->StatusLabel->text(), "!");
    EXPECT_FALSE(MainForm->AUTOREADcheckbox->isChecked());
    EXPECT_EQ(GraphForm->Painter->ThisRecord(), records); // nothing made up meanwhile

    // The cable is back: Ok in the serial window finds the module again.
    bench->Replug();
    SerialForm->btnOkClick();
    for (int tick = 0; tick < 2000 && SerialForm->State != 9; ++tick) {
        clock.Advance(200);
        SerialForm->Timer1Timer(SerialForm->Timer1);
    }
    ASSERT_EQ(SerialForm->State, 9);
    EXPECT_EQ(MainForm->windowTitle(), "Orvex QDC7316 on \\\\.\\COM2");
    MainForm->AUTOREADcheckbox->setChecked(true);
    ReadingTick();
    EXPECT_EQ(MainForm->StatusLabel->text(), " ");
    EXPECT_EQ(GraphForm->Painter->ThisRecord(), records + 1);
}
