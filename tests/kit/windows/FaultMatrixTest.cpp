// Every fault of the simulated module against every phase of a session, on the
// virtual clock: the program must not hang past its time-outs, must say what
// went wrong where the user looks, must keep every sample it already has, and
// must work again once the fault is gone.
#include "ConverterSettings.h"
#include "GraphForm.h"
#include "GraphPainter.h"
#include "MainForm.h"
#include "MeasurementFile.h"
#include "SampleForm.h"
#include "SessionFixture.h"

#include <QTimer>

#include <map>
#include <optional>
#include <vector>

namespace {

enum class Phase {
    PortSearch,
    BeaconBanner,
    BaudChange,
    FirmwareLoad,
    SingleRead,
    ScanRead,
    Sampling,
    Save
};

const char* PhaseName(Phase phase) {
    static const char* const names[] = {"PortSearch", "BeaconBanner", "BaudChange", "FirmwareLoad",
                                        "SingleRead", "ScanRead",     "Sampling",   "Save"};
    return names[int(phase)];
}

void PrintTo(Phase phase, std::ostream* os) {
    *os << PhaseName(phase);
}

struct Fault {
    const char* name;
    sim::Faults faults;
};

void PrintTo(const Fault& fault, std::ostream* os) {
    *os << fault.name;
}

const Fault Faults[] = {
    {"noloop", {.noLoopback = true}},
    {"nobeacon", {.noBeacon = true}},
    {"nobanner", {.noBanner = true}},
    {"dropecho", {.dropEchoEvery = 5}},
    {"wrongecho", {.wrongEchoEvery = 5}},
    {"garble", {.garbleEvery = 7}},
    {"late", {.lateMillis = 200}},
    {"unplug", {.unplugAfter = 3}},
    // A USB adapter's latency timer, and a module (or a relay) that pauses inside a reply.
    {"latency16", {.latencyMillis = 16}},
    {"latency40", {.latencyMillis = 40}},
    {"stall200every7", {.stallMillis = 200, .stallEvery = 7}},
};

// Timings that are no fault: the program must not show one, in either reply mode.
bool HarmlessTiming(const std::string& fault) {
    return fault == "late" || fault == "latency16" || fault == "latency40" ||
           fault == "stall200every7";
}

// What a cell must show: the text where the user looks, and whether the phase
// still completes with the fault on. Empty text: no fault to report.
struct Expected {
    const char* notApplicable = nullptr; // why the fault cannot occur in this phase
    const char* message = "";            // status label or box text, "?" or "!" of a read
    bool completes = false;              // the phase ends as without the fault
    const char* alsoSeen = nullptr;      // a status shown on the way
};

using Cell = std::tuple<Phase, Fault>;

std::string CellName(const ::testing::TestParamInfo<Cell>& info) {
    return std::string(PhaseName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
}

// One converter level per channel, so that any reading made up from a damaged
// reply stands out; channel 2 carries a sine for the sampling tool.
sim::BenchOptions MatrixBench() {
    sim::BenchOptions options;
    options.noiseLsb = 0;
    for (int ch = 0; ch < 8; ++ch)
        options.inputs[ch] = sim::Signal::Dc(0.25 + 0.5 * ch);
    options.inputs[2] = sim::Signal::Sine(1.0, 50.0, 2.048);
    return options;
}

// The codes that channel can give on the matrix bench.
bool PlausibleCode(int channel, int code) {
    if (channel == 2)
        return code >= 1048 - 1 && code <= 3048 + 1;
    return code == 250 + 500 * channel;
}

// How long one step may block the program at most: the slowest standard
// waits are the firmware baud change (2 s, 10 s of ">" and one last echo of
// 3 s) and a line of the loader whose characters each wait 3 s for an echo.
constexpr uint64_t LongestStepMicros = 20'000'000;
constexpr int MaxConnectTicks = 700;

class FaultMatrix : public SessionFixture, public ::testing::WithParamInterface<Cell> {
protected:
    void SetUp() override {
        Start(MatrixBench());
        FirmwareInCurrentFolder();
    }
    Phase phase() const { return std::get<0>(GetParam()); }
    const Fault& fault() const { return std::get<1>(GetParam()); }

    // What the cell showed, for the record: in the XML report
    // (--gtest_output=xml) as the property "shown", and on the console.
    void Shown(const QString& text) {
        RecordProperty("shown", text.toStdString());
        std::printf("%s %s: %s\n", PhaseName(phase()), fault().name, qPrintable(text));
    }

    // ---- the connection, tick by tick ------------------------------------

    // One tick of the serial window; fails the cell when it blocks too long.
    void SerialTick() {
        clock.Advance(200);
        const uint64_t before = clock.NowMicros();
        SerialForm->Timer1Timer(SerialForm->Timer1);
        const uint64_t took = clock.NowMicros() - before;
        longestStep = std::max(longestStep, took);
        const QString status = SerialForm->LabelStatus->text();
        if (!status.isEmpty() && !status.startsWith("Loading software... ") &&
            !seen.contains(status))
            seen << status;
        ASSERT_LE(took, LongestStepMicros) << "state " << int(SerialForm->Link->State);
    }
    // Ok pressed, then ticks until running or the tick budget is spent; the
    // fault begins when the machine enters the phase's first state.
    void ConnectWithFaultFrom(int firstState) {
        SerialForm->Timer1->stop();
        QObject::disconnect(ticking);
        SerialForm->SelectFilename("KIT7316.ALD");
        bool on = firstState == 0;
        if (on)
            bench->SetFaults(fault().faults);
        SerialForm->btnOkClick();
        for (int i = 0; i < MaxConnectTicks && SerialForm->Link->State != 9; ++i) {
            if (!on && SerialForm->Link->State == firstState) {
                bench->SetFaults(fault().faults);
                on = true;
            }
            ASSERT_NO_FATAL_FAILURE(SerialTick());
        }
    }
    // The fault gone (and the cable back): Stop and Ok find the module again.
    void Reconnect() {
        bench->SetFaults({});
        if (bench->Unplugged())
            bench->Replug();
        SerialForm->btnStopClick();
        SerialForm->btnOkClick();
        for (int i = 0; i < MaxConnectTicks && SerialForm->Link->State != 9; ++i)
            ASSERT_NO_FATAL_FAILURE(SerialTick());
        ASSERT_EQ(SerialForm->Link->State, 9) << SerialForm->LabelStatus->text().toStdString();
    }
    int StateForPhase() const {
        switch (phase()) {
        case Phase::BeaconBanner:
            return 3; // the port has just been opened; the beacon is on its way
        case Phase::BaudChange:
            return 6;
        case Phase::FirmwareLoad:
            return 7;
        default:
            return 0;
        }
    }

    // ---- automatic reading -------------------------------------------------

    void Snapshot() {
        kept.clear();
        for (int ch = 0; ch < 8; ++ch) {
            GraphChannel& c = GraphForm->Painter->Channel(ch);
            std::vector<int32_t> data;
            for (int r = 0; r < c.Data.Count(); ++r)
                data.push_back(c.Data[r]);
            kept.push_back(data);
        }
    }
    void ExpectKeptAndPlausible() {
        for (int ch = 0; ch < 8; ++ch) {
            GraphChannel& c = GraphForm->Painter->Channel(ch);
            if (!c.Enabled)
                continue; // no reading of this channel yet
            ASSERT_GE(c.Data.Count(), int(kept[ch].size())) << ch;
            for (int r = 0; r < c.Data.Count(); ++r) {
                if (r < int(kept[ch].size())) {
                    EXPECT_EQ(c.Data[r], kept[ch][r]) << "channel " << ch << " record " << r;
                }
                // The records of single reads of channel 0 before the scan
                // began hold no reading of the other channels.
                if (ch != 0 && r < firstScanRecord)
                    continue;
                EXPECT_TRUE(PlausibleCode(ch, c.Data[r]))
                    << "channel " << ch << " record " << r << ": " << c.Data[r];
            }
        }
    }
    int Records() const { return int(GraphForm->Painter->ThisRecord()); }
    // Reading ticks while automatic reading runs; returns the statuses shown.
    QStringList ReadFor(int ticks) {
        QStringList statuses;
        for (int i = 0; i < ticks && MainForm->Timer1->isActive(); ++i) {
            clock.Advance(MainForm->Timer1->interval());
            const uint64_t before = clock.NowMicros();
            MainForm->Timer1Timer(MainForm->Timer1);
            const uint64_t took = clock.NowMicros() - before;
            longestStep = std::max(longestStep, took);
            // One query character waits 3 s for its echo, then the reply its limit.
            EXPECT_LE(took,
                      3'000'000u + uint64_t{SerialForm->Link->AppReplyLimit} * 1000 + 1'000'000u);
            statuses << MainForm->StatusLabel->text();
        }
        return statuses;
    }
    void StartReading() {
        Connect();
        ASSERT_EQ(SerialForm->Link->State, 9);
        if (phase() == Phase::ScanRead) {
            MainForm->menuInputScanAll1->trigger();
            firstScanRecord = Records() + 1;
        }
        ASSERT_TRUE(MainForm->Timer1->isActive());
        ReadFor(3);
        ASSERT_EQ(MainForm->StatusLabel->text(), " ");
        Snapshot();
    }
    // Reading again, and each reading arrives.
    void ExpectReadingResumes() {
        if (SerialForm->Link->State != 9) {
            ASSERT_NO_FATAL_FAILURE(Reconnect());
        }
        bench->SetFaults({});
        if (!MainForm->Timer1->isActive())
            MainForm->AUTOREADcheckbox->setChecked(true);
        ReadFor(2); // what a late reply left on the line is gone by now
        const int before = Records();
        const QStringList statuses = ReadFor(3);
        EXPECT_EQ(statuses, QStringList({" ", " ", " "}));
        EXPECT_EQ(Records(), before + 3);
        ExpectKeptAndPlausible();
    }

    // ---- sampling ------------------------------------------------------------

    std::vector<int> UploadedCodes() {
        std::vector<int> codes;
        GraphChannel& c = UploadGraphForm->Painter->Channel(2);
        for (int r = 0; r < c.Data.Count(); ++r)
            codes.push_back(c.Data[r]);
        return codes;
    }
    // A run of 64 samples of channel 2; the samples uploaded must be the
    // firmware's own, in order.
    void SampleRun(bool withFault) {
        delete UploadGraphForm;
        UploadGraphForm = nullptr;
        SampleForm->SampleSizeComboBox->setCurrentText("64");
        SampleForm->SampleSizeComboBoxChange();
        if (withFault)
            bench->SetFaults(fault().faults);
        const uint64_t before = clock.NowMicros();
        SampleForm->SampleButtonClick(SampleForm->SampleButton);
        const uint64_t took = clock.NowMicros() - before;
        longestStep = std::max(longestStep, took);
        // The burst wait, then each "U" at most one echo wait and the reply's limit.
        EXPECT_LE(took, 2'000'000u +
                            64u * (3'100'000u + uint64_t{SerialForm->Link->AppReplyLimit} * 1000));
        EXPECT_FALSE(RouteToUploadGraph);
        if (UploadGraphForm) {
            const std::vector<uint16_t>& produced = bench->module().firmware().Samples();
            const std::vector<int> codes = UploadedCodes();
            ASSERT_LE(codes.size(), produced.size());
            for (size_t r = 0; r < codes.size(); ++r)
                EXPECT_EQ(codes[r], produced[r] >> 4) << "sample " << r;
            uploaded = int(codes.size());
        }
    }

    // ---- saving ----------------------------------------------------------------

    // Saves the live graph and reads the file back: the rows are the graph's.
    void SaveAndCompare(const QString& name) {
        const QString path = folder.path() + "/" + name;
        auto previous =
            platform::SetSaveFileTypeAnswerer([&](const platform::FileDialogRequest& request) {
                return std::optional<platform::FileDialogChoice>(
                    platform::FileDialogChoice{path, request.selectedFilter});
            });
        const bool wasReading = MainForm->Timer1->isActive();
        GraphForm->MenuFileSave->trigger();
        platform::SetSaveFileTypeAnswerer(previous);
        EXPECT_EQ(MainForm->Timer1->isActive(), wasReading) << "reading goes on after the save";
        EXPECT_FALSE(GraphForm->Unsaved);
        const MeasurementRead read = ReadMeasurementsFile(path.toStdString());
        ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
        std::vector<int> columns;
        for (int ch = 0; ch < 8; ++ch)
            if (GraphForm->Painter->Channel(ch).Enabled)
                columns.push_back(ch);
        ASSERT_FALSE(columns.empty());
        for (size_t i = 0; i < columns.size(); ++i) {
            GraphChannel& c = GraphForm->Painter->Channel(columns[i]);
            ASSERT_GE(read.Data.RowCount(), size_t(c.Data.Count()));
            for (int r = 0; r < c.Data.Count(); ++r) {
                ASSERT_GT(read.Data.Row(size_t(r)).size(), i);
                EXPECT_EQ(read.Data.Row(size_t(r))[i], c.Data[r])
                    << "channel " << columns[i] << " row " << r;
            }
        }
        ++saves;
    }

    std::vector<std::vector<int32_t>> kept;
    uint64_t longestStep = 0;
    int uploaded = 0;
    int saves = 0;
    int firstScanRecord = 0;
};

const std::map<std::pair<Phase, std::string>, Expected>& Table();

Expected ExpectedFor(Phase phase, const std::string& fault) {
    auto it = Table().find({phase, fault});
    return it == Table().end() ? Expected{} : it->second;
}

TEST_P(FaultMatrix, ReportsKeepsAndRecovers) {
    const Expected expected = ExpectedFor(phase(), fault().name);
    if (expected.notApplicable)
        GTEST_SKIP() << expected.notApplicable;
    switch (phase()) {
    case Phase::PortSearch:
    case Phase::BeaconBanner:
    case Phase::BaudChange:
    case Phase::FirmwareLoad: {
        ASSERT_NO_FATAL_FAILURE(ConnectWithFaultFrom(StateForPhase()));
        const QString status = SerialForm->LabelStatus->text();
        Shown(QString::asprintf("state %d, status \"%s\", seen [%s], longest step %.1f s",
                                int(SerialForm->Link->State), qPrintable(status),
                                qPrintable(seen.join(" | ")), longestStep / 1e6));
        EXPECT_EQ(SerialForm->Link->State == 9, expected.completes) << status.toStdString();
        if (!expected.completes) {
            EXPECT_TRUE(status.startsWith(expected.message)) << status.toStdString();
        }
        if (expected.alsoSeen) {
            EXPECT_TRUE(seen.contains(expected.alsoSeen)) << seen.join(" | ").toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        EXPECT_EQ(QByteArray(SerialForm->Link->AppQuery("R")).size(), 4);
        break;
    }
    case Phase::SingleRead:
    case Phase::ScanRead: {
        ASSERT_NO_FATAL_FAILURE(StartReading());
        bench->SetFaults(fault().faults);
        const QStringList statuses = ReadFor(12);
        Shown(QString::asprintf("statuses [%s], link %s, longest step %.1f s",
                                qPrintable(statuses.join('|')),
                                SerialForm->Link->State == 9 ? "up" : "lost", longestStep / 1e6));
        ExpectKeptAndPlausible();
        EXPECT_TRUE(statuses.contains(expected.message)) << statuses.join('|').toStdString();
        if (HarmlessTiming(fault().name)) {
            EXPECT_EQ(statuses, QStringList(12, " "));
            // The same with replies ended by their prompt.
            SerialForm->menuAdvPromptEndedReplies->setChecked(true);
            EXPECT_EQ(ReadFor(12), QStringList(12, " "));
            SerialForm->menuAdvPromptEndedReplies->setChecked(false);
            ExpectKeptAndPlausible();
        }
        ExpectReadingResumes();
        break;
    }
    case Phase::Sampling: {
        Connect();
        ASSERT_EQ(SerialForm->Link->State, 9);
        MainForm->Timer1->stop();
        clock.SetStepMicros(500);
        MainForm->menuInputCHClick(2);
        ASSERT_NO_FATAL_FAILURE(SampleRun(true));
        const QString caption = SampleForm->windowTitle();
        Shown(QString::asprintf("caption \"%s\", %d of 64 samples, link %s", qPrintable(caption),
                                uploaded, SerialForm->Link->State == 9 ? "up" : "lost"));
        if (HarmlessTiming(fault().name)) {
            // Every sample arrives, in order, with its value (SampleRun checks them).
            EXPECT_EQ(SampleForm->ModalResult(), 1);
            EXPECT_EQ(uploaded, 64);
            SerialForm->menuAdvPromptEndedReplies->setChecked(true);
            ASSERT_NO_FATAL_FAILURE(SampleRun(true));
            SerialForm->menuAdvPromptEndedReplies->setChecked(false);
            EXPECT_EQ(SampleForm->ModalResult(), 1);
            EXPECT_EQ(uploaded, 64);
        } else if (expected.completes) {
            // Mended: the damaged samples were asked again.
            EXPECT_EQ(SampleForm->ModalResult(), 1);
            EXPECT_EQ(uploaded, 64);
        } else {
            EXPECT_EQ(caption.toStdString(), expected.message);
        }
        if (SerialForm->Link->State != 9) {
            ASSERT_NO_FATAL_FAILURE(Reconnect());
        }
        bench->SetFaults({});
        SerialForm->Link->AppQuery(">"); // ends a burst that a lost "C" may have left running
        ASSERT_NO_FATAL_FAILURE(SampleRun(false));
        EXPECT_EQ(SampleForm->ModalResult(), 1);
        EXPECT_EQ(uploaded, 64);
        break;
    }
    case Phase::Save: {
        ASSERT_NO_FATAL_FAILURE(StartReading());
        bench->SetFaults(fault().faults);
        QStringList statuses = ReadFor(6);
        ASSERT_NO_FATAL_FAILURE(SaveAndCompare("during.txt"));
        statuses += ReadFor(6);
        Shown(QString::asprintf("statuses [%s], link %s", qPrintable(statuses.join('|')),
                                SerialForm->Link->State == 9 ? "up" : "lost"));
        ExpectKeptAndPlausible();
        EXPECT_TRUE(statuses.contains(expected.message)) << statuses.join('|').toStdString();
        ExpectReadingResumes();
        ASSERT_NO_FATAL_FAILURE(SaveAndCompare("after.txt"));
        break;
    }
    }
}

const char* const LoopbackOnlyInSearch =
    "the RTS-CTS loopback is tested only while the port is searched";
const char* const BeaconOnlyAtReset =
    "the beacon and the banner come only after a reset, at the start of a connection";

const std::map<std::pair<Phase, std::string>, Expected>& Table() {
    static const std::map<std::pair<Phase, std::string>, Expected> table = [] {
        std::map<std::pair<Phase, std::string>, Expected> t;
        const std::vector<Phase> afterSearch = {
            Phase::BeaconBanner, Phase::BaudChange, Phase::FirmwareLoad, Phase::SingleRead,
            Phase::ScanRead,     Phase::Sampling,   Phase::Save};
        for (Phase p : afterSearch)
            t[{p, "noloop"}] = {LoopbackOnlyInSearch};
        for (Phase p : afterSearch) {
            if (p == Phase::BeaconBanner)
                continue;
            t[{p, "nobeacon"}] = {BeaconOnlyAtReset};
            t[{p, "nobanner"}] = {BeaconOnlyAtReset};
        }

        const char* const refused = "Firmware did not start: JUMP REFUSED: NO COMPLETE LOAD";
        const char* const removed = "Device removed: \\\\.\\COM2";
        // The fault begins in the phase and stays on until the reconnect.
        for (Phase p :
             {Phase::PortSearch, Phase::BeaconBanner, Phase::BaudChange, Phase::FirmwareLoad}) {
            // A lost or wrong echo leaves a line unfinished: the monitor refuses the
            // jump. The baud change retries ">" and gets through.
            t[{p, "dropecho"}] = {nullptr, refused, false, "Firmware baud rate set."};
            t[{p, "wrongecho"}] = {nullptr, refused, false, "Firmware baud rate set."};
            t[{p, "late"}] = {nullptr, "", true}; // the monitor's echoes are never late
            t[{p, "unplug"}] = {nullptr, removed};
            for (const char* f : {"latency16", "latency40", "stall200every7"})
                t[{p, f}] = {nullptr, "", true};
        }
        // A damaged banner names no module: the port alone changes its rate
        // (as for any unknown module), so the load cannot get through.
        for (Phase p : {Phase::PortSearch, Phase::BeaconBanner})
            t[{p, "garble"}] = {nullptr, "Firmware did not start", false,
                                "Could not set hardware baud rate."};
        for (Phase p : {Phase::BaudChange, Phase::FirmwareLoad})
            t[{p, "garble"}] = {nullptr, "Firmware did not start", false,
                                "Firmware baud rate set."};
        t[{Phase::PortSearch, "noloop"}] = {nullptr, "Not found on any port. Check connections."};
        for (Phase p : {Phase::PortSearch, Phase::BeaconBanner}) {
            t[{p, "nobeacon"}] = {nullptr, "Please press and release the module's reset button."};
            t[{p, "nobanner"}] = {nullptr, "Firmware did not start", false,
                                  "Could not set hardware baud rate."};
        }

        // Reading: a damaged, short or missing reply is ignored with "?"; a
        // lost link stops automatic reading with "!". A reply that is late,
        // held by an adapter or paused inside is taken whole: nothing to show.
        for (Phase p : {Phase::SingleRead, Phase::ScanRead, Phase::Save}) {
            for (const char* f : {"dropecho", "wrongecho", "garble"})
                t[{p, f}] = {nullptr, "?"};
            // A single read's one-letter query whose echo alone is lost still
            // gets its whole reply, taken as it comes: nothing to show.
            if (p != Phase::ScanRead)
                t[{p, "dropecho"}] = {nullptr, " "};
            t[{p, "unplug"}] = {nullptr, "!"};
            for (const char* f : {"late", "latency16", "latency40", "stall200every7"})
                t[{p, f}] = {nullptr, " "};
        }
        // A lost or wrong echo every fifth byte spoils one exchange at a time:
        // the sample is asked again and the run completes. Every seventh byte
        // garbled spoils the tries too.
        for (const char* f : {"dropecho", "wrongecho"})
            t[{Phase::Sampling, f}] = {nullptr, "", true};
        for (const char* f : {"garble", "unplug"})
            t[{Phase::Sampling, f}] = {nullptr, "Sampling Tool: Canceled"};
        for (const char* f : {"late", "latency16", "latency40", "stall200every7"})
            t[{Phase::Sampling, f}] = {nullptr, "", true};
        return t;
    }();
    return table;
}

INSTANTIATE_TEST_SUITE_P(
    Session, FaultMatrix,
    ::testing::Combine(::testing::Values(Phase::PortSearch, Phase::BeaconBanner, Phase::BaudChange,
                                         Phase::FirmwareLoad, Phase::SingleRead, Phase::ScanRead,
                                         Phase::Sampling, Phase::Save),
                       ::testing::ValuesIn(Faults)),
    CellName);

} // namespace
