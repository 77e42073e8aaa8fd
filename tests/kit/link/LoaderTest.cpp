// The firmware loader and the firmware baud change: the file goes out exactly
// as its lines read, a file that cannot be read stops the link with a problem
// to show, and each module kind changes its rate by its own command.
#include "BenchLinkFixture.h"
#include "ScriptedLinkFixture.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace {
// One firmware file and the lines the loader must make of it; the bytes reach the disk unchanged,
// so a case decides every line ending itself.
struct FileCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters and digits.
    const char* name;
    std::string bytes;
    std::vector<std::string> lines; // as they must be sent, each then with CR
};

// GoogleTest finds this by the namespace of its argument; without it a failing case would be shown
// as a dump of the struct's raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs on the scripted port, which records what is written and does not judge it, so a case may
// use lines that are no real firmware records.
class LinkLoaderFile : public ScriptedLinkFixture,
                       public ::testing::WithParamInterface<FileCase> {};
// Runs on the simulated bench instead, where a module answers, refuses and changes its own rate.
class LinkLoader : public BenchLinkFixture {};
} // namespace

// Skips the way to the monitor: the state is set to 6 by hand and DoDownload called directly, so
// the port sees the load and nothing before it.
TEST_P(LinkLoaderFile, EveryLineIsSentAsItReads) {
    const FileCase& c = GetParam();
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/KIT7316.ALD";
    // Binary mode keeps CR and LF as the case gives them. The unnamed stream is destroyed at the
    // end of the statement, so the file is complete before DoDownload reads it.
    std::ofstream(path, std::ios::binary) << c.bytes;

    FakePort* p = OpenPort();
    link->FirmwareFile = QString::fromStdString(path);
    // DoDownload refuses any other state, as DownloadOutsideStateSix shows.
    link->State = 6;
    link->DoDownload();
    // Holds for the empty file too: it passes through state 7 with no lines and still has to reach
    // 8.
    ASSERT_EQ(link->State, 7);
    EXPECT_EQ(link->LoaderLines.size(), qsizetype(c.lines.size()));
    EXPECT_EQ(link->LoaderTotal, int(c.lines.size()));
    // The limit lets a load that never leaves state 7 fail the checks below instead of hanging the
    // test.
    for (int tick = 0; tick < 50 && link->State == 7; ++tick)
        Step();
    EXPECT_EQ(link->State, 8);
    EXPECT_EQ(link->LoaderSent, int(c.lines.size()));

    // The load command, ESC and L, goes out once before the lines. L is no hex digit, so the
    // escape ends after 1B.
    std::string expected = "\x1BL";
    for (const std::string& line : c.lines)
        expected += line + "\r";
    // Compares the whole output, so an LF passed on, a lost empty line or a second CR would show.
    // The LF case must give ESC L, S1aa, CR, S1bb, CR.
    EXPECT_EQ(p->written, expected);
    // The lines' echoes stay out of the history.
    EXPECT_EQ(History().filter("S1").size(), 0) << History().join("|").toStdString();
}

// CR, LF and CR LF each end one line, also when mixed, and a last line without an ending still
// counts: "a\r\nb\rc\nd" gives four lines. In EmptyLines, after "a\n", the "\n", the first "\r"
// and the "\r\n" each end an empty line, so three empty lines stand between a and b. A byte order
// mark is no special case: it stays at the front of the first line and is sent with it.
INSTANTIATE_TEST_SUITE_P(
    Loader, LinkLoaderFile,
    ::testing::Values(FileCase{"LF", "S1aa\nS1bb\n", {"S1aa", "S1bb"}},
                      FileCase{"CRLF", "S1aa\r\nS1bb\r\n", {"S1aa", "S1bb"}},
                      FileCase{"CR", "S1aa\rS1bb\rS9cc\r", {"S1aa", "S1bb", "S9cc"}},
                      FileCase{"Mixed", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
                      FileCase{"EmptyLines", "a\n\n\r\r\nb\n", {"a", "", "", "", "b"}},
                      FileCase{
                          "Utf8Mark", "\xEF\xBB\xBFS0aa\r\nS9bb\r\n", {"\xEF\xBB\xBFS0aa", "S9bb"}},
                      FileCase{"Utf16Mark", "\xFF\xFES0aa\r\nS9bb\r\n", {"\xFF\xFES0aa", "S9bb"}},
                      FileCase{"Empty", "", {}}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// Whether the file is found unreadable when it is chosen or when the load
// starts, the link stops and tells a problem for the user to see.
TEST_F(LinkLoader, UnreadableFirmwareFile) {
    // Each round starts its own bench, because the checks expect exactly one problem and no
    // written bytes per round.
    for (bool atLoad : {false, true}) {
        SCOPED_TRACE(atLoad ? "at the load" : "when chosen");
        StartBench();
        QString missing = folder.path() + "/nothing.ald";
        if (atLoad) {
            // The file has to exist while it is chosen, or SelectFilename would report it already;
            // it is removed only afterwards, so that DoDownload is the one to find it gone.
            missing = FirmwareFile("gone.ald");
            link->SelectFilename(missing);
            ASSERT_FALSE(link->LoaderError);
            std::filesystem::remove(missing.toStdString());
            link->State = 6;
            link->DoDownload();
        } else {
            link->SelectFilename(missing);
        }
        // The link keeps the name in capitals even when no such file was found.
        EXPECT_EQ(link->FirmwareFile, missing.toUpper());
        EXPECT_TRUE(link->LoaderError);
        EXPECT_EQ(link->State, 0);
        EXPECT_EQ(History().last(), "Loader cannot read file.");
        // The name as it was given, or as the load took it from the link.
        const QString named = atLoad ? missing.toUpper() : missing;
        EXPECT_EQ(events.problems, QStringList{"Error: Cannot find required file " + named});
        // The file must be read before the load command goes out, otherwise this count would not
        // be zero.
        EXPECT_EQ(bench->BytesWritten(), 0u);
    }
}

// The copy has a lower-case name on disk while the link keeps it in capitals, so on a
// case-sensitive file system the stored name only works if the lookup ignores case.
TEST_F(LinkLoader, FirmwareNameFoundIgnoringCase) {
    StartBench();
    QString file = FirmwareFile("kit7316.ald");
    link->SelectFilename(file);
    EXPECT_EQ(link->FirmwareFile, file.toUpper());
    EXPECT_FALSE(link->LoaderError);
    EXPECT_TRUE(link->LoaderBusy);
    EXPECT_TRUE(events.problems.isEmpty());
}

// An empty name sets the error and leaves a history line, but unlike a missing file it raises no
// problem for the user.
TEST_F(LinkLoader, EmptyFirmwareName) {
    StartBench();
    link->SelectFilename("");
    EXPECT_TRUE(link->LoaderError);
    EXPECT_EQ(History().last(), "No Loader file specified.");
    EXPECT_TRUE(events.problems.isEmpty());
}

// State 9 is a running firmware: the refused call sets LoaderError, but must neither change the
// state nor send anything to the module.
TEST_F(LinkLoader, DownloadOutsideStateSix) {
    StartBench();
    link->State = 9;
    link->DoDownload();
    EXPECT_EQ(History().last(), "DoDownload called before module ready.");
    EXPECT_TRUE(link->LoaderError);
    EXPECT_EQ(link->State, 9);
    EXPECT_EQ(bench->BytesWritten(), 0u);
}

TEST_F(LinkLoader, ShortFileCountsDownLineByLine) {
    StartBench();
    QString file = folder.path() + "/SHORT.ALD";
    {
        // The inner block closes the stream, so the text is on disk before SelectFilename looks at
        // the file.
        std::ofstream out(file.toStdString());
        // Three lines, the middle one empty: it is counted and sent like the others. With a header
        // and an end record but no data record, the module has nothing to start.
        out << "S00600004844521B\n\nS9030000FC\n";
    }
    link->SelectFilename(file);
    link->FastestBaud = false;
    Begin();
    ASSERT_TRUE(RunUntil(6));
    Step(); // DoDownload
    ASSERT_EQ(link->State, 7);
    QStringList counts;
    for (int i = 0; i < 3; ++i) {
        Step();
        counts << link->StatusText;
    }
    // The status counts the lines left before the current one goes out, so it ends at 1 while
    // LoaderSent is already 3.
    EXPECT_EQ(counts, (QStringList{"Loading software... 3", "Loading software... 2",
                                   "Loading software... 1"}));
    EXPECT_EQ(link->LoaderSent, 3);
    EXPECT_EQ(events.loaderSent, (QList<int>{0, 1, 2, 3}));
    // Leaving state 7 takes a step of its own after the last line; the jump is tried in the step
    // after that.
    Step();
    EXPECT_EQ(link->State, 8);
    // The image is incomplete: the monitor refuses the jump and says why.
    Step();
    EXPECT_EQ(link->State, 6);
    EXPECT_EQ(link->StatusText,
              "Firmware did not start: JUMP REFUSED: NO PROGRAM AT START ADDRESS");
    EXPECT_TRUE(link->LoaderError);
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::Monitor);
}

// Each kind's own command for a rate it knows; the module and the port end at it.
TEST_F(LinkLoader, LegalRatesPerKind) {
    struct Case {
        sim::ModuleKind kind;
        const char* file;
        uint32_t baud;
    } cases[] = {
        {sim::ModuleKind::Alder, "KIT7316.ALD", 2400},
        {sim::ModuleKind::Birch, "KIT7316.BIR", 4800},
        {sim::ModuleKind::Cedar, "KIT7316.CED", 19200},
        {sim::ModuleKind::CedarWide, "KIT7316.CDW", 115200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        ASSERT_TRUE(ReachMonitor(c.kind, c.file)) << Report();
        EXPECT_TRUE(link->ChangeFirmwareBaud(c.baud)) << Report();
        EXPECT_EQ(link->StatusText, "Firmware baud rate set.");
        // Both ends are checked: if only the port or only the module had changed, the two could no
        // longer understand each other.
        EXPECT_EQ(link->PortSettings.BaudRate, c.baud);
        EXPECT_EQ(bench->module().BaudRate(), c.baud);
    }
}

// Each rate is one that another kind accepts: 2400 is fine for Alder but not for Cedar, and 19200
// the other way round. So the check has to go by kind.
TEST_F(LinkLoader, IllegalRatesPerKind) {
    struct Case {
        sim::ModuleKind kind;
        uint32_t baud;
        const char* line;
    } cases[] = {
        {sim::ModuleKind::Cedar, 2400, "Baud rate 2400 not legal for Cedar module"},
        {sim::ModuleKind::Alder, 19200, "Baud rate 19200 not legal for Alder module"},
        {sim::ModuleKind::Birch, 115200, "Baud rate 115200 not legal for Birch module"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(ReachMonitor(c.kind, "KIT7316.ALD"));
        // Taken after ReachMonitor, which writes to the module itself.
        uint64_t before = bench->BytesWritten();
        EXPECT_FALSE(link->ChangeFirmwareBaud(c.baud));
        EXPECT_EQ(History().last(), c.line);
        EXPECT_EQ(link->StatusText, "Could not set hardware baud rate.");
        EXPECT_EQ(bench->BytesWritten(), before);
    }
}

TEST_F(LinkLoader, Cedar115200NotAllowedSendsNothing) {
    ASSERT_TRUE(ReachMonitor(sim::ModuleKind::Cedar, "KIT7316.CED"));
    link->Allow115200 = false;
    int lines = link->History.Count();
    uint64_t before = bench->BytesWritten();
    // Unlike an illegal rate, this refusal is silent: no history line is added, and the status
    // keeps the text set when the change began.
    EXPECT_FALSE(link->ChangeFirmwareBaud(115200));
    EXPECT_EQ(bench->BytesWritten(), before);
    EXPECT_EQ(link->History.Count(), lines);
    EXPECT_EQ(link->StatusText, "Changing firmware baud rate...");
}

TEST_F(LinkLoader, BirchRateChangeWithoutEchoWait) {
    ASSERT_TRUE(ReachMonitor(sim::ModuleKind::Birch, "KIT7316.BIR"));
    uint32_t start = GetTickCount();
    EXPECT_TRUE(link->ChangeFirmwareBaud(9600));
    EXPECT_GE(GetTickCount() - start, 2000u);
    // History keeps the command as raw bytes. fromLatin1 turns the byte FD into one character;
    // read as UTF-8 it would be invalid and never match.
    EXPECT_FALSE(History().filter(QString::fromLatin1("\x1BQ\xFD")).isEmpty());
    EXPECT_EQ(link->StatusText, "Firmware baud rate set.");
    EXPECT_EQ(bench->module().BaudRate(), 9600u);
}

// The rate chosen among the monitor's, set as the button does: the view is
// told the change began and ended.
TEST_F(LinkLoader, ChosenRateIsSet) {
    ASSERT_TRUE(ReachMonitor(sim::ModuleKind::Alder, "KIT7316.ALD"));
    QList<bool> busy;
    QObject::connect(link.get(), &TSerialLink::FirmwareBaudChanging, link.get(),
                     [&busy](bool on) { busy << on; });
    // The index counts in the module's own list: with 1200, 2400, 4800 and 9600 for an Alder, 4800
    // is index 2. A rate not in the list would give -1.
    link->FirmwareBaudIndex = int(link->FirmwareBauds.indexOf("4800"));
    link->SetChosenFirmwareBaud();
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    EXPECT_EQ(bench->module().BaudRate(), 4800u);
    EXPECT_EQ(events.bauds.last(), 4800u);
}
