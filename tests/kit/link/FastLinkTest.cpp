// The two opt-in fast modes of the link: the firmware load that sends whole
// lines and re-sends a line whose echo is wrong, and replies that end at their
// prompt. Both must give what the standard modes give, only sooner.
#include "BenchLinkFixture.h"

#include <QRegularExpression>

#include <cstring>

namespace {
struct LoadCase {
    sim::ModuleKind kind;
    const char* file;
    bool fastestBaud;
    uint32_t rate;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << sim::KindName(c.kind) << " at " << c.rate;
}

class LinkFastLoad : public BenchLinkFixture {
protected:
    // The search started with the fast load chosen; the fixture's steps from there.
    void StartFast(const sim::BenchOptions& options, const QString& file, bool fastestBaud = true) {
        StartBench(options);
        link->FastLoad = true;
        link->FastestBaud = fastestBaud;
        link->SelectFilename(FirmwareFile(file));
        Begin();
    }
    // Steps until the load has failed; false after maxSteps.
    bool RunUntilLoadFails(int maxSteps = 3000) {
        for (int i = 0; i < maxSteps && !link->LoaderError; ++i)
            Step();
        return link->LoaderError;
    }
};

class LinkFastLoadEveryKind : public LinkFastLoad,
                              public ::testing::WithParamInterface<LoadCase> {};
} // namespace

TEST_P(LinkFastLoadEveryKind, ReachesTheRunningFirmware) {
    const LoadCase& c = GetParam();
    sim::BenchOptions options;
    options.kind = c.kind;
    StartFast(options, c.file, c.fastestBaud);
    ASSERT_TRUE(RunUntil(9)) << Report();

    EXPECT_EQ(bench->module().BaudRate(), c.rate);
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::KitFirmware);
    EXPECT_EQ(bench->module().monitor().RecordsRejected(), 0u);
    EXPECT_FALSE(link->LoaderError);
    // The lines went out one by one, each told to a view, not in one jump at the end.
    QList<int> expected;
    for (int line = 1; line <= FirmwareLines(); ++line)
        expected << line;
    EXPECT_EQ(events.loaderSent.mid(events.loaderSent.indexOf(1)), expected);
    EXPECT_EQ(strlen(link->AppQuery("R")), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Link, LinkFastLoadEveryKind,
    ::testing::Values(LoadCase{sim::ModuleKind::Alder, "KIT7316.ALD", true, 9600},
                      LoadCase{sim::ModuleKind::Alder, "KIT7316.ALD", false, 1200},
                      LoadCase{sim::ModuleKind::Birch, "KIT7316.BIR", true, 9600},
                      LoadCase{sim::ModuleKind::Birch, "KIT7316.BIR", false, 1200},
                      LoadCase{sim::ModuleKind::Cedar, "KIT7316.CED", true, 115200},
                      LoadCase{sim::ModuleKind::CedarWide, "KIT7316.CDW", true, 115200},
                      LoadCase{sim::ModuleKind::CedarWide, "KIT7316.CDW", false, 1200}),
    [](const ::testing::TestParamInfo<LoadCase>& info) {
        std::string name = sim::KindName(info.param.kind);
        std::erase(name, '-');
        return name + std::to_string(info.param.rate);
    });

// Faults under which the standard load is refused: a damaged line goes to the
// monitor as it is, and a missing echo cuts the rest of its line off.
TEST_F(LinkFastLoad, RepairsDamagedLinesByResending) {
    struct Fault {
        const char* name;
        sim::Faults faults;
    };
    for (const Fault& fault : {Fault{"garbled", {.garbleEvery = 150}},
                               Fault{"dropped echoes", {.dropEchoEvery = 150}}}) {
        for (bool fast : {false, true}) {
            SCOPED_TRACE(std::string(fault.name) + (fast ? ", fast" : ", standard"));
            sim::BenchOptions options;
            options.faults = fault.faults;
            StartFast(options, "KIT7316.ALD", false);
            link->FastLoad = fast;
            if (!fast) {
                RunUntilLoadFails();
                EXPECT_TRUE(link->StatusText.startsWith("Firmware did not start")) << Report();
                continue;
            }
            ASSERT_TRUE(RunUntil(9)) << Report();
            EXPECT_EQ(bench->module().Running(), sim::Module::Program::KitFirmware);
            EXPECT_EQ(bench->module().monitor().RecordsLoaded(), 96u);
            EXPECT_FALSE(History().join("\n").contains("not echoed")) << Report();
        }
    }
}

// A noisy line spoils the standard load, the status points at the fast load,
// and loading again with it starts the firmware.
TEST_F(LinkFastLoad, FailedStandardLoadHintsAtTheFastLoadWhichRecovers) {
    sim::BenchOptions options;
    options.faults.garbleEvery = 300;
    StartFast(options, "KIT7316.ALD", false);
    link->FastLoad = false;
    ASSERT_TRUE(RunUntilLoadFails()) << Report();
    ASSERT_TRUE(link->StatusText.startsWith("Firmware did not start")) << Report();
    EXPECT_TRUE(link->StatusText.contains(
        " - try Advanced > Fast firmware load, which re-sends damaged lines"))
        << Report();
    EXPECT_TRUE(History().last().endsWith("which re-sends damaged lines")) << Report();
    ASSERT_EQ(link->State, 6);
    // It stays at the monitor: no load again by itself.
    Step();
    EXPECT_EQ(link->State, 6);

    link->FastLoad = true;
    link->DoDownload();
    ASSERT_TRUE(RunUntil(9)) << Report();
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::KitFirmware);
    EXPECT_FALSE(link->StatusText.contains("Fast firmware load")) << Report();
    EXPECT_FALSE(link->LoaderError);
}

// A failed fast load has nothing better to suggest.
TEST_F(LinkFastLoad, FailedFastLoadGivesNoHint) {
    sim::BenchOptions options;
    options.faults.wrongEchoEvery = 20;
    StartFast(options, "KIT7316.ALD", false);
    ASSERT_TRUE(RunUntil(0, 3000)) << Report();
    EXPECT_FALSE(link->StatusText.contains("Fast firmware load")) << Report();
}

TEST_F(LinkFastLoad, GarbledLinesReachTheMonitorDamagedAndAreSentAgain) {
    sim::BenchOptions options;
    options.faults.garbleEvery = 150;
    StartFast(options, "KIT7316.ALD", false);
    ASSERT_TRUE(RunUntil(9)) << Report();
    EXPECT_GT(bench->module().monitor().RecordsRejected(), 0u);
}

TEST_F(LinkFastLoad, LineThatKeepsFailingStopsTheLoad) {
    sim::BenchOptions options;
    options.faults.wrongEchoEvery = 20; // every line's echo has a wrong byte
    StartFast(options, "KIT7316.ALD", false);
    ASSERT_TRUE(RunUntil(7)) << Report();
    ASSERT_TRUE(RunUntil(0, 5)) << Report();

    const QString report =
        QString("Loader: line 1 of %1 was not echoed correctly after 3 tries; load stopped.")
            .arg(FirmwareLines());
    EXPECT_TRUE(History().contains(report)) << Report();
    EXPECT_EQ(link->StatusText, report);
    EXPECT_TRUE(link->LoaderError);
    EXPECT_FALSE(link->LoaderBusy);
    EXPECT_EQ(link->LoaderSent, 0);
    EXPECT_NE(bench->module().Running(), sim::Module::Program::KitFirmware);
}

namespace {
// The same exchanges on a fresh module in each mode: noise-free inputs, so
// that the replies do not depend on the moment they were converted.
struct Exchange {
    QString query;
    QString reply;
    double millis;
};

class LinkPromptEnded : public LinkFastLoad {
protected:
    QList<Exchange> Run(bool promptEnded, bool appEnabled = true,
                        const LoadCase& load = {sim::ModuleKind::Alder, "KIT7316.ALD", true,
                                                9600}) {
        sim::BenchOptions options;
        options.kind = load.kind;
        options.noiseLsb = 0;
        for (int input = 0; input < 8; ++input)
            options.inputs[input] = sim::Signal::Dc(0.3 * input - 1.0);
        StartFast(options, load.file, load.fastestBaud);
        EXPECT_TRUE(RunUntil(9)) << Report();
        EXPECT_EQ(bench->module().BaudRate(), load.rate);
        link->PromptEndedReplies = promptEnded;
        link->AppEnabled = appEnabled;
        QList<Exchange> exchanges;
        clock.SetStepMicros(10); // polls finer than the shortest frame
        for (const char* query :
             {"R", "A", "XA", "Z0004", "C", "U", "U", "-", "U", "?", "Q", "U", "U", "U", "-"}) {
            const uint64_t start = clock.NowMicros();
            QString reply = QString::fromLatin1(link->AppQuery(query));
            exchanges << Exchange{query, reply, (clock.NowMicros() - start) / 1000.0};
        }
        clock.SetStepMicros(100);
        EndBench();
        return exchanges;
    }
};
} // namespace

// At every rate, so that the final prompt is told from the ">" inside the help
// text however short a frame is.
TEST_F(LinkPromptEnded, SameTextsAsTheQuietTimeEndsSooner) {
    for (const LoadCase& load : {LoadCase{sim::ModuleKind::Alder, "KIT7316.ALD", true, 9600},
                                 LoadCase{sim::ModuleKind::Alder, "KIT7316.ALD", false, 1200},
                                 LoadCase{sim::ModuleKind::Cedar, "KIT7316.CED", true, 115200}}) {
        SCOPED_TRACE(load.rate);
        const QList<Exchange> standard = Run(false, true, load);
        const QList<Exchange> fast = Run(true, true, load);
        ASSERT_EQ(standard.size(), fast.size());
        // For free-form replies the quiet time of 50 ms is saved, all but two
        // frames (and the tick that the quiet time may start late in).
        const double frameMillis = 10'000.0 / load.rate;
        // A reply of a known form ends when it is whole in either mode.
        for (qsizetype i = 0; i < fast.size(); ++i) {
            SCOPED_TRACE(fast[i].query.toStdString());
            EXPECT_EQ(fast[i].reply, standard[i].reply);
            if (ReplyFormOf(fast[i].query.toStdString()) == ReplyForm::FreeForm) {
                EXPECT_GE(standard[i].millis, 49);
                EXPECT_LT(fast[i].millis, standard[i].millis - 49 + 2 * frameMillis);
            } else {
                EXPECT_NEAR(fast[i].millis, standard[i].millis, 0.1);
            }
        }
        // The replies are the firmware's, not empty texts that would match anyway.
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{4}$").match(fast[0].reply).hasMatch());
        EXPECT_EQ(fast[1].reply.count(' '), 8);
        EXPECT_EQ(fast[3].reply, "N=0004");
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{6}$").match(fast[5].reply).hasMatch());
        EXPECT_EQ(fast[6].reply.left(2), "02");
        EXPECT_EQ(fast[7].reply, "02");                          // "-" steps back
        EXPECT_TRUE(fast[9].reply.contains("(> stops it)\r\n")); // a ">" inside the text
        EXPECT_EQ(fast[10].reply, "?");
        EXPECT_EQ(fast[13].reply, "END.");
    }
}

TEST_F(LinkPromptEnded, FailureWhenTheFirmwareDoesNotListen) {
    for (bool promptEnded : {false, true}) {
        SCOPED_TRACE(promptEnded);
        for (const Exchange& exchange : Run(promptEnded, false)) {
            EXPECT_EQ(exchange.reply, "FAILURE");
            EXPECT_LT(exchange.millis, 1);
        }
    }
}

TEST_F(LinkPromptEnded, WithoutAPromptTheQuietTimeStillEnds) {
    sim::BenchOptions options;
    options.noiseLsb = 0;
    StartFast(options, "KIT7316.ALD");
    ASSERT_TRUE(RunUntil(9)) << Report();
    link->PromptEndedReplies = true;
    for (uint32_t timeout : {50u, 200u}) {
        link->AppQueryTimeout = timeout;
        const uint64_t start = clock.NowMicros();
        // "XX" waits for its two hex digits: only the echo comes.
        EXPECT_STREQ(link->AppQuery("XX"), "");
        EXPECT_GE(clock.NowMicros() - start, timeout * 1000);
        EXPECT_STREQ(link->AppQuery("FF"), "");
        EXPECT_EQ(QString(link->AppQuery("XA")).left(7), "CTRL=FF");
    }
}
