// A window-less command never writes one of its files over another: a page,
// a raw file or a capture's file that is one of the command's inputs or
// another of its outputs (the same name, a link, a hard link) is refused
// before anything is written, and again as each save starts. Also what a
// save leaves for a FIFO nobody reads and the temporary files of saves that
// were killed.
#include "CaptureFixture.h"
#include "MeasurementFile.h"
#include "ReportCommand.h"
#include "SaveTarget.h"

#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every name in a folder: a link's target, or a file's contents.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> seen;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        seen[name] = entry.is_symlink() ? "link to " + fs::read_symlink(entry.path()).string()
                                        : ReadAll(entry.path());
    }
    return seen;
}

struct ClashCase {
    const char* Name;
    // Links made in the folder before the command: (name, what it points to); a
    // target starting with '=' makes a hard link instead.
    std::vector<std::pair<std::string, std::string>> Links;
    std::vector<std::string> Words; // "@name": the name in the test's folder
    const char* Says;
};

class OwnFiles : public CaptureFixture {
protected:
    // A measurement file of one run, as a capture writes it.
    void Measurement(const std::string& name) {
        CaptureRequest request;
        request.Simulate = "ch0=sine:2.06:437.3:2.048";
        request.Samples = 64;
        request.Out = Path(name);
        ASSERT_EQ(Run(request).Status, CaptureDone) << Said();
    }
    int RunWords(std::vector<std::string> words) {
        for (std::string& word : words)
            if (word.starts_with('@'))
                word = Path(word.substr(1));
        const ProgramOptions options = ParseWords(words);
        lines.clear();
        if (options.report)
            return RunReportCommand(*options.report, Listener()).Status;
        if (options.capture)
            return RunCaptureCommand(*options.capture, Listener()).Status;
        ADD_FAILURE() << options.error.toStdString();
        return -1;
    }
};

class OwnFilesRefused : public OwnFiles, public ::testing::WithParamInterface<ClashCase> {};

TEST_P(OwnFilesRefused, BeforeAnythingIsWritten) {
    const ClashCase& c = GetParam();
    // Files of an earlier run, which the case's links may name.
    Measurement("in.txt");
    for (const char* earlier : {"r-ch0.txt", "cap-unit2.txt", "r-unit2-ch0.txt"})
        fs::copy_file(Path("in.txt"), Path(earlier));
    const fs::path firmware = fs::absolute("KIT7316.ALD");
    ASSERT_TRUE(fs::exists(firmware));
    fs::create_symlink(firmware, Path("firmware-link.txt"));
    for (const auto& [name, target] : c.Links) {
        if (target.starts_with('='))
            fs::create_hard_link(Path(target.substr(1)), Path(name));
        else
            fs::create_symlink(target, Path(name));
    }
    const auto before = Snapshot(dir.path().toStdString());
    const std::string firmwareBefore = ReadAll(firmware);

    EXPECT_EQ(RunWords(c.Words), CaptureBadArguments) << Said();
    ASSERT_EQ(lines.size(), 1u) << Said();
    EXPECT_NE(lines[0].find(c.Says), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("choose another name"), std::string::npos) << lines[0];
    EXPECT_EQ(Snapshot(dir.path().toStdString()), before); // nothing written, nothing made
    EXPECT_EQ(ReadAll(firmware), firmwareBefore);
}

const std::string Module[] = {"--simulate=ch0=sine:2.06:437.3:2.048", "--samples", "64", "--runs",
                              "1"};

std::vector<std::string> With(std::vector<std::string> words, bool module = false) {
    if (module)
        words.insert(words.end(), std::begin(Module), std::end(Module));
    return words;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, OwnFilesRefused,
    ::testing::Values(ClashCase{"PageIsTheInput",
                                {},
                                With({"--report", "@in.txt", "@in.txt"}),
                                "the same file as the measurement file"},
                      ClashCase{"PageLinksToTheInput",
                                {{"page.html", "in.txt"}},
                                With({"--report", "@page.html", "@in.txt"}),
                                "the same file as the measurement file"},
                      ClashCase{"PageIsAHardLinkOfTheInput",
                                {{"page.html", "=in.txt"}},
                                With({"--report", "@page.html", "@in.txt"}),
                                "(a hard link of it)"},
                      ClashCase{"PageLinksToTheRawFile",
                                {{"r.html", "r-ch0.txt"}},
                                With({"--report", "@r.html"}, true),
                                "the same file as the raw file"},
                      ClashCase{"PageIsAHardLinkOfTheRawFile",
                                {{"r.html", "=r-ch0.txt"}},
                                With({"--report", "@r.html"}, true),
                                "(a hard link of it)"},
                      ClashCase{"PageLinksToARawFileNotYetMade",
                                {{"r.html", "r-ch3.txt"}},
                                With({"--report", "@r.html", "--channel", "3"}, true),
                                "(through a link)"},
                      ClashCase{"CaptureOutIsTheFirmware",
                                {},
                                With({"--capture", "--out", "KIT7316.ALD"}, true),
                                "the same file as the kit firmware"},
                      ClashCase{"CaptureOutLinksToTheFirmware",
                                {},
                                With({"--capture", "--out", "@firmware-link.txt"}, true),
                                "the same file as the kit firmware"},
                      ClashCase{"CaptureOutLinksToThePort",
                                {{"port-link", "/dev/null"}},
                                With({"--capture", "--port", "/dev/null", "--out", "@port-link"}),
                                "the same file as --port /dev/null (through a link)"},
                      ClashCase{"UnitsFilesAreOneThroughALink",
                                {{"cap-unit1.txt", "cap-unit2.txt"}},
                                With({"--capture", "--units", "2", "--out", "@cap.txt"}, true),
                                "the same file as --out"},
                      ClashCase{"ReportUnitsRawFilesAreOne",
                                {{"r-unit1-ch0.txt", "=r-unit2-ch0.txt"}},
                                With({"--report", "@r.html", "--units", "2"}, true),
                                "the same file as the raw file"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct LateLink {
    const char* Name;
    std::vector<std::string> Words;
    const char* When;   // the line after which the link is made
    const char* Link;   // made then, in the folder
    const char* Target; // what it points to; "firmware": the kit firmware
    const char* Says;
};

// A link made while the runs come in: the save refuses it, keeps the runs
// elsewhere, and the file it would have landed on stays as it was.
TEST_F(OwnFiles, CheckedAgainAsEachSaveStarts) {
    const fs::path firmware = fs::absolute("KIT7316.ALD");
    const std::string firmwareBefore = ReadAll(firmware);
    const LateLink cases[] = {
        {"page over the raw file just saved", With({"--report", "@r.html"}, true),
         "analysing 1 file", "r.html", "r-ch0.txt", "the same file as the raw file"},
        {"runs over the firmware", With({"--capture", "--out", "@cap.txt"}, true), "run 1 of 1",
         "cap.txt", "firmware", "the same file as the kit firmware"},
    };
    for (const LateLink& c : cases) {
        SCOPED_TRACE(c.Name);
        bool made = false;
        onLine = [&](const std::string& line) {
            if (made || line.find(c.When) == std::string::npos)
                return;
            const std::string target =
                c.Target == std::string("firmware") ? firmware.string() : c.Target;
            fs::create_symlink(target, Path(c.Link));
            made = true;
        };
        EXPECT_EQ(RunWords(c.Words), CaptureNotSaved) << Said();
        onLine = {};
        EXPECT_TRUE(made) << Said();
        EXPECT_NE(Said().find(c.Says), std::string::npos) << Said();
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path(c.Link))));
    }
    // The raw file is still the runs, and the firmware still the firmware.
    const MeasurementRead raw = ReadMeasurementsFile(Path("r-ch0.txt"));
    EXPECT_TRUE(raw.Error.isEmpty()) << raw.Error.toStdString();
    EXPECT_EQ(raw.Data.RowCount(), 64u);
    EXPECT_EQ(ReadAll(firmware), firmwareBefore);
    // The capture's runs were kept in a new file beside the name asked for.
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(dir.path().toStdString()))
        if (entry.path().filename().string().starts_with("qdc7316-capture-"))
            kept = ReadMeasurementsFile(entry.path()).Data.RowCount() == 64u;
    EXPECT_TRUE(kept) << Said();
}

// Opening a FIFO nobody reads would wait for ever.
TEST(SaveToFifo, WithoutAReaderGivesUpAtTheTimeLimitOrAStop) {
    QTemporaryDir dir;
    const fs::path fifo = dir.filePath("pipe").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "timed out");
        SaveTarget target(fifo);
        target.ReaderWait = std::chrono::milliseconds(300);
        target.StopRequested = [&] { return stop; };
        std::vector<std::string> told;
        target.Tell = [&](const std::string& line) { told.push_back(line); };
        bool written = false;
        const FileError error = target.Save([&](OutputFile&) { written = true; });
        EXPECT_TRUE(error.Failed());
        EXPECT_FALSE(written);
        EXPECT_EQ(error.Text.toStdString(), stop ? "stopped while waiting for a reader of the FIFO"
                                                 : "no reader opened the FIFO within 0.3 s");
        EXPECT_EQ(told, std::vector<std::string>(stop ? 0 : 1,
                                                 "waiting up to 0.3 s for a reader of the FIFO"));
        EXPECT_TRUE(fs::is_fifo(fifo));
    }
}

// A reader who comes while the save waits gets the whole file.
TEST(SaveToFifo, AReaderWhoComesGetsTheFile) {
    QTemporaryDir dir;
    const fs::path fifo = dir.filePath("pipe").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC); // blocks until the writer
        char buffer[256];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            got.append(buffer, std::size_t(n));
        if (fd >= 0)
            ::close(fd);
    });
    SaveTarget target(fifo);
    target.ReaderWait = std::chrono::seconds(60);
    const FileError error = target.Save([](OutputFile& out) { out.Write("12\t34\n"); });
    reader.join();
    EXPECT_FALSE(error.Failed()) << error.Text.toStdString();
    EXPECT_EQ(got, "12\t34\n");
}

// A stop that reaches the wait through its descriptor ends it at once, even
// when the flag is not yet seen (the signal went to another thread).
TEST(SaveToFifo, AReadableStopDescriptorEndsTheWait) {
    QTemporaryDir dir;
    const fs::path fifo = dir.filePath("pipe").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    ASSERT_EQ(::write(stop[1], "x", 1), 1);
    SaveTarget target(fifo);
    target.ReaderWait = std::chrono::seconds(60);
    target.StopDescriptor = stop[0];
    const auto started = std::chrono::steady_clock::now();
    const FileError error = target.Save([](OutputFile&) {});
    EXPECT_EQ(error.Text.toStdString(), "stopped while waiting for a reader of the FIFO");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    ::close(stop[0]);
    ::close(stop[1]);
}

// A process that has ended, so its id names nobody (until the system reuses it).
pid_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(StaleTemporaries, OnlyThoseOfTheSavesOwnNameWhoseProcessIsGoneAreRemoved) {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const fs::path file = folder / "r-ch5.txt";
    const std::string dead = std::to_string(EndedProcess());
    const std::string alsoDead = std::to_string(EndedProcess());
    const std::string running = std::to_string(::getppid());
    const std::set<std::string> removed = {".r-ch5.txt." + dead + ".tmp",
                                           ".r-ch5.txt." + alsoDead + "-3.tmp"};
    const std::set<std::string> kept = {
        ".r-ch5.txt." + running + ".tmp",  // its process still runs
        ".r-ch5.txt." + dead + ".tmp.bak", // not the pattern
        ".r-ch5.txt.0" + dead + ".tmp",    // not a name a save makes
        ".r-ch5.txt." + dead + "-0.tmp",   // nor this
        ".r-ch6.txt." + dead + ".tmp",     // another file's
        "r-ch5.txt." + dead + ".tmp",      // no leading dot
        ".r-ch5.txt.x" + dead + ".tmp",    // not a process
    };
    for (const std::string& name : removed)
        std::ofstream(folder / name) << "partial";
    for (const std::string& name : kept)
        std::ofstream(folder / name) << "someone's";
    // A link of the pattern is not a file a save left.
    const std::string link = ".r-ch5.txt." + alsoDead + ".tmp";
    fs::create_symlink("elsewhere", folder / link);

    SaveTarget target(file);
    ASSERT_FALSE(target.Save([](OutputFile& out) { out.WriteLine("new"); }).Failed());
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.insert(entry.path().filename().string());
    std::set<std::string> expected = kept;
    expected.insert({"r-ch5.txt", link});
    EXPECT_EQ(left, expected);
}

} // namespace
