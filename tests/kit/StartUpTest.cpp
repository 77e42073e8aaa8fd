// Start-up as a user sees it: the serial window shown modally, Ok pressed,
// the module found on the simulated bench, and the main window captioned.
#include "ProgramSettings.h"
#include "ChannelPalette.h"
#include "ConverterSettings.h"
#include "GraphForm.h"
#include "GraphPainter.h"
#include "MainForm.h"
#include "SessionFixture.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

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
    EXPECT_EQ(SerialForm->Link->State, 9);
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
    ASSERT_TRUE(SerialForm->Link->PortOpen());
    MainForm->close();
    EXPECT_FALSE(SerialForm->Link->PortOpen());
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::Monitor);
}

namespace {
// Runs the application's event loop as the program does, with the action as its
// first event; the result is the loop's exit code, or -1 when it did not end.
// Counts the mouse presses the window system delivers to a window.
class MouseCounter : public QObject {
public:
    explicit MouseCounter(int& count) : count(count) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            ++count;
        return false;
    }
    int& count;
};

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
    ASSERT_TRUE(SerialForm->Link->PortOpen());
    boxAnswer = platform::IDNO; // no saving of the real-time graph
    EXPECT_EQ(RunUntilQuit([] { MainForm->close(); }), 0);
    EXPECT_FALSE(MainForm->isVisible());
    EXPECT_FALSE(SerialForm->isVisible());
    EXPECT_FALSE(GraphForm->isVisible());
    EXPECT_FALSE(SerialForm->Link->PortOpen());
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
                stateAtClose = SerialForm->Link->State;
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
    EXPECT_FALSE(SerialForm->Link->PortOpen());
    EXPECT_FALSE(GraphForm->isVisible()); // the start-up did not go on after the close
    EXPECT_FALSE(MainForm->Timer1->isActive());
}

// What the last session left is shown from the start, while the serial window
// is still up, not only once a module answers.
TEST_F(SessionFixture, RememberedValuesShowBeforeTheConnection) {
    {
        QSettings settings;
        settings.setValue("Main/Vref", "2.048");
        settings.setValue("Main/ReadInterval", 250);
    }
    AppSettings::LoadProgramSettings();
    FirmwareInCurrentFolder();
    QStringList shown;
    QTimer::singleShot(0, SerialForm, [&] {
        shown << MainForm->UpdateRateComboBox->currentText() << MainForm->VrefEdit->text()
              << MainForm->ComboBox3->currentText() << MainForm->ComboBox4->currentText()
              << MainForm->ComboBox5->currentText();
        QTest::keyClick(SerialForm, Qt::Key_Escape);
    });
    MainForm->FormShow(MainForm);
    EXPECT_EQ(shown,
              (QStringList{"250", "2.048", "1 unipolar", "1 single-ended", "11 normal operation"}));
    EXPECT_EQ(MainForm->Timer1->interval(), 250);
    QSettings().remove("Main");
}

// Every graph with unsaved data is asked before anything closes: Cancel on one
// of them keeps the program as it was, the link and the readings included.
TEST_F(SessionFixture, CancelOnAnyUnsavedGraphCancelsTheQuit) {
    Connect();
    MainForm->show();
    auto* run = new TGraphForm;
    KeepUntilQuit(run);
    run->setWindowTitle("(Sample Run 1)");
    run->Unsaved = true;
    run->show();
    GraphForm->Unsaved = true;
    QStringList asked;
    platform::SetMessageBoxAnswerer([&](const platform::MessageBoxCall& call) {
        asked << call.caption;
        return call.caption == "(Sample Run 1)" ? platform::IDCANCEL : platform::IDNO;
    });
    bool keptAll = false;
    QStringList askedFirst;
    const int code = RunUntilQuit([&] {
        MainForm->close();
        keptAll = MainForm->isVisible() && GraphForm->isVisible() && run->isVisible() &&
                  SerialForm->Link->PortOpen() && MainForm->Timer1->isActive() &&
                  SerialForm->Timer1->isActive() &&
                  bench->module().Running() == sim::Module::Program::KitFirmware;
        askedFirst = asked;
        // No to every question then ends the program, each graph asked once.
        asked.clear();
        platform::SetMessageBoxAnswerer([&](const platform::MessageBoxCall& call) {
            asked << call.caption;
            return platform::IDNO;
        });
        MainForm->close();
    });
    EXPECT_TRUE(keptAll);
    EXPECT_TRUE(askedFirst.contains("(Sample Run 1)"));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(asked.count("(Sample Run 1)"), 1);
    EXPECT_EQ(asked.count("Real Time Data"), 1);
    EXPECT_FALSE(SerialForm->Link->PortOpen());
}

// Closing the main window while the firmware loads stops the load and ends the
// program; the serial window shown at start-up must not block the close.
TEST_F(SessionFixture, ClosingTheMainWindowDuringTheLoadEndsIt) {
    FirmwareInCurrentFolder();
    int pressesSeen = 0;
    MouseCounter counter(pressesSeen);
    bool closedDuringLoad = false, reachable = false;
    const int code = RunUntilQuit([&] {
        MainForm->show();
        MainForm->windowHandle()->installEventFilter(&counter);
        auto* watch = new QTimer(MainForm);
        watch->setInterval(0);
        QObject::connect(watch, &QTimer::timeout, MainForm, [&, watch] {
            if (SerialForm->Link->State != 7 || SerialForm->LoaderProgressBar->value() < 3)
                return;
            watch->stop();
            // The window system's events reach the main window.
            QTest::mouseClick(MainForm->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
            reachable = pressesSeen > 0;
            closedDuringLoad = true;
            MainForm->close();
        });
        watch->start();
        QTimer::singleShot(0, SerialForm, [] { SerialForm->btnOk->click(); });
        MainForm->FormShow(MainForm);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(closedDuringLoad);
    EXPECT_TRUE(reachable);
    EXPECT_NE(SerialForm->Link->State, 9);
    EXPECT_FALSE(SerialForm->Link->PortOpen());
    EXPECT_FALSE(SerialForm->isVisible());
    EXPECT_FALSE(GraphForm->isVisible());
    EXPECT_NE(bench->module().Running(), sim::Module::Program::KitFirmware);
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
        EXPECT_TRUE(SerialForm->Link->PortOpen()) << escape; // hiding keeps the link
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
    ASSERT_EQ(SerialForm->Link->State, 9);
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

// The cable pulled while the timer reads: the main window says so and drops the
// port from its caption; Ok in the serial window resumes reading by itself.
TEST_F(SessionFixture, PulledCableStopsReadingAndAReconnectResumesIt) {
    Connect();
    ASSERT_EQ(SerialForm->Link->State, 9);
    MainForm->show();
    const auto records = [] { return GraphForm->Painter->ThisRecord(); };
    const unsigned first = records();
    ASSERT_TRUE(QTest::qWaitFor([&] { return records() >= first + 2; }, 20000));
    ASSERT_EQ(MainForm->StatusLabel->text(), " ");

    bench->Unplug();
    ASSERT_TRUE(QTest::qWaitFor([] { return !MainForm->AUTOREADcheckbox->isChecked(); }, 20000));
    EXPECT_TRUE(SerialForm->MemoHistory->Lines().contains("Device removed: \\\\.\\COM2"));
    EXPECT_EQ(MainForm->StatusLabel->text(), "!");
    EXPECT_EQ(MainForm->windowTitle(), "QDC7316 Evaluation Kit - Not Connected");
    EXPECT_EQ(MainForm->statusBar()->currentMessage(),
              "Device removed: \\\\.\\COM2. Connect again with View, COM Port Debug, then Ok.");
    EXPECT_FALSE(MainForm->Timer1->isActive());
    const unsigned atLoss = records();

    // The cable is back: Ok in the serial window finds the module again.
    bench->Replug();
    SerialForm->btnOkClick();
    for (int tick = 0; tick < 2000 && SerialForm->Link->State != 9; ++tick) {
        clock.Advance(200);
        SerialForm->Timer1Timer(SerialForm->Timer1);
    }
    ASSERT_EQ(SerialForm->Link->State, 9);
    EXPECT_EQ(MainForm->windowTitle(), "Orvex QDC7316 on \\\\.\\COM2");
    EXPECT_TRUE(MainForm->statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(MainForm->AUTOREADcheckbox->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return records() >= atLoss + 2; }, 20000));
    EXPECT_EQ(MainForm->StatusLabel->text(), " ");
}
