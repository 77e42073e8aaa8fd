// The link against a misbehaving module or cable: a load that the monitor
// refuses, a firmware that does not answer, a cable pulled, and errors that
// repeat. None of them may end as "connected", and none may flood the history.
#include "LinkFixture.h"
#include "SerialFixture.h"

#include <QRegularExpression>

#include <cerrno>

namespace {
struct StartFault {
    const char* name;
    sim::Faults faults;
};

void PrintTo(const StartFault& c, std::ostream* os) {
    *os << c.name;
}

class RefusedLoad : public LinkFixture, public ::testing::WithParamInterface<StartFault> {
protected:
    // Ticks until the status starts with the text; false after maxTicks.
    bool RunUntilStatus(const QString& start, int maxTicks = 3000) {
        for (int i = 0; i < maxTicks && form->Link->State != 9; ++i) {
            if (form->LabelStatus->text().startsWith(start))
                return true;
            Tick();
        }
        return form->LabelStatus->text().startsWith(start);
    }
};

const QString DidNotStart = "Firmware did not start";
} // namespace

TEST_P(RefusedLoad, ReportsThatTheFirmwareDidNotStartAndStaysAtTheMonitor) {
    sim::BenchOptions options;
    options.faults = GetParam().faults;
    StartBench(options);
    form->SelectFilename(FirmwareFile("KIT7316.ALD"));
    form->menuAdvFastestBaud->setChecked(false);
    form->btnOkClick();
    ASSERT_TRUE(RunUntilStatus(DidNotStart)) << "state " << int(form->Link->State) << "\n"
                                             << History().join("\n").toStdString();

    const QString status = form->LabelStatus->text();
    EXPECT_TRUE(status.contains("JUMP REFUSED")) << status.toStdString();
    EXPECT_TRUE(History().contains(status)) << "the monitor's text in the history too";
    EXPECT_EQ(
        History().filter(QRegularExpression("^Loader: \\d+ of 99 lines were not echoed")).size(), 1)
        << History().join("\n").toStdString();
    EXPECT_TRUE(form->cbDLerror->isChecked());
    EXPECT_FALSE(form->cbAppEnabled->isChecked());
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::Monitor);

    // It stays at the monitor: no OK for the modal showing, no endless reloads.
    const uint64_t written = bench->BytesWritten();
    for (int i = 0; i < 50; ++i) {
        Tick();
        ASSERT_NE(form->Link->State, 9);
    }
    EXPECT_EQ(form->Link->State, 6);
    EXPECT_EQ(bench->BytesWritten(), written);
    EXPECT_EQ(form->LabelStatus->text(), status);
}

INSTANTIATE_TEST_SUITE_P(Link, RefusedLoad,
                         ::testing::Values(StartFault{"Garbled", {.garbleEvery = 50}},
                                           StartFault{"DroppedEchoes", {.dropEchoEvery = 7}}),
                         [](const ::testing::TestParamInfo<StartFault>& info) {
                             return std::string(info.param.name);
                         });

// The module echoes the jump and then nothing answers the query that the kit
// firmware must answer; with the answer the link goes on as usual.
TEST_F(SerialFixture, FirmwareMustAnswerAfterTheJump) {
    for (bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "answers" : "silent");
        FakePort* p = OpenPort();
        if (answers)
            p->answers['R'] = "R0ABC>";
        form->Link->State = 8;
        form->Timer1Timer();
        EXPECT_EQ(form->Link->State, answers ? 9 : 6);
        EXPECT_EQ(form->cbDLerror->isChecked(), !answers);
        EXPECT_EQ(form->LabelStatus->text().startsWith("Firmware did not start"), !answers)
            << form->LabelStatus->text().toStdString();
        EXPECT_EQ(form->cbAppEnabled->isChecked(), answers);
        TearDown();
        SetUp();
    }
}

namespace {
struct UnplugCase {
    const char* name;
    bool whileRunning; // pulled during the first query instead of during the load
};

void PrintTo(const UnplugCase& c, std::ostream* os) {
    *os << c.name;
}

class PulledCable : public LinkFixture, public ::testing::WithParamInterface<UnplugCase> {
protected:
    // Bytes the PC writes from Ok to a running firmware on an undisturbed bench.
    uint64_t BytesToRunning() {
        StartBench();
        form->SelectFilename(FirmwareFile("KIT7316.ALD"));
        form->btnOkClick();
        EXPECT_TRUE(RunUntil(9));
        uint64_t bytes = bench->BytesWritten();
        TearDown();
        return bytes;
    }
};
} // namespace

TEST_P(PulledCable, EndsTheLinkOnceWithoutFloodingTheHistory) {
    sim::BenchOptions options;
    options.faults.unplugAfter = GetParam().whileRunning ? uint32_t(BytesToRunning() + 1) : 600;
    StartBench(options);
    form->SelectFilename(FirmwareFile("KIT7316.ALD"));
    form->btnOkClick();
    for (int i = 0; i < 400 && !bench->Unplugged(); ++i) {
        Tick();
        if (form->Link->State == 9)
            form->Link->AppQuery("R"); // what the main window does while the link runs
    }
    ASSERT_TRUE(bench->Unplugged());
    for (int i = 0; i < 100; ++i) {
        Tick();
        form->Link->AppQuery("R");
    }

    const QStringList history = History();
    EXPECT_EQ(history.filter("Device removed: \\\\.\\COM2").size(), 1)
        << history.join("\n").toStdString();
    EXPECT_EQ(form->LabelStatus->text(), "Device removed: \\\\.\\COM2");
    EXPECT_FALSE(form->Link->PortOpen());
    EXPECT_EQ(form->Link->State, 0);
    EXPECT_FALSE(form->cbAppEnabled->isChecked());
    EXPECT_STREQ(form->Link->AppQuery("R"), "FAILURE");
    EXPECT_LE(history.filter(" failed: ").size(), 2) << history.join("\n").toStdString();
    // Idle, the window leaves the dead port alone.
    const int lines = form->MemoHistory->Count();
    for (int i = 0; i < 50; ++i)
        Tick();
    EXPECT_EQ(form->MemoHistory->Count(), lines);
}

INSTANTIATE_TEST_SUITE_P(Link, PulledCable,
                         ::testing::Values(UnplugCase{"DuringTheLoad", false},
                                           UnplugCase{"WhileRunning", true}),
                         [](const ::testing::TestParamInfo<UnplugCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SerialFixture, RepeatedErrorBecomesOneLineWithACount) {
    FakePort* p = OpenPort();
    p->failures["ReadFile"] = platform::OsError{EACCES, "Permission denied"};
    for (int i = 0; i < 4; ++i)
        form->Link->ReadString(form->Link->RxBuffer, TSerialLink::RxBufferSize);
    EXPECT_EQ(History().last(), "Error 13: ReadFile failed: Permission denied (repeated 3 times)");
    EXPECT_EQ(History().filter("ReadFile failed").size(), 1);

    // Another error, or another line between, starts a new line.
    p->failures["WriteFile"] = platform::OsError{EACCES, "Permission denied"};
    form->Link->WriteStringNoEcho("A");
    EXPECT_EQ(History().last(), "Error 13: WriteFile failed: Permission denied");
    form->Link->ReadString(form->Link->RxBuffer, TSerialLink::RxBufferSize);
    form->MemoHistory->Add("between");
    form->Link->ReadString(form->Link->RxBuffer, TSerialLink::RxBufferSize);
    EXPECT_EQ(History().filter("ReadFile failed").size(), 3);
    EXPECT_EQ(History().last(), "Error 13: ReadFile failed: Permission denied");
}

// A real adapter pulled out: reads go quiet, but the modem lines fail as the
// window refreshes its panel.
TEST_F(SerialFixture, RemovedDeviceIsNoticedByThePanelRefresh) {
    for (int code : {EIO, ENXIO, ENODEV}) {
        SCOPED_TRACE(code);
        FakePort* p = OpenPort();
        form->Link->State = 9;
        p->failures["GetCommModemStatus"] = platform::OsError{code, "gone"};
        form->Timer1Timer();
        EXPECT_FALSE(form->Link->PortOpen());
        EXPECT_EQ(form->Link->State, 0);
        EXPECT_EQ(History().last(), "Device removed: \\\\.\\COM1");
        EXPECT_TRUE(form->btnHwOpen->isEnabled());
        TearDown();
        SetUp();
    }
}
