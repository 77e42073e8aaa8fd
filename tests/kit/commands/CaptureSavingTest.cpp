// Where qdc7316 --capture puts its file: what --out may name, what a save
// that fails after the capture keeps, and standard output that cannot be
// written. The program runs as a child process on the simulated module.
#include "MeasurementFile.h"
#include "ProgramChild.h"

#include <QTemporaryDir>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Checks --capture from outside the program: by its exit status, its two output streams and the
// files it leaves. Capture() runs the child to its end and returns a Finished; RowsOf() then reads
// the saved file back, and NamesIn() lists a folder so that a stray file shows. Tests that have to
// send a signal or redirect the output drive ProgramChild themselves. The folders are temporary
// and belong to one test, so their whole content can be compared. The tests that make a device
// node or mount a file system skip themselves where that is not permitted.
constexpr int Patience = 300000;

// Status stays -2, with both texts empty, when the child did not start or did not end in time, so
// no status a test expects can match by accident.
struct Finished {
    int Status = -2;
    std::string Out, Err;
};

// A small capture of a sine on channel 2 written to `out`.
Finished Capture(const QString& out, const QString& folder, int samples = 64, int runs = 1,
                 const QStringList& environment = {}) {
    // The file should hold samples x runs rows: 64 with the defaults, 16384 for 8192 samples and 2
    // runs.
    ProgramChild program({"--capture", "--simulate=ch2=sine:1.5:50", "--channel", "2", "--samples",
                          QString::number(samples), "--runs", QString::number(runs), "--fast",
                          "--out", out},
                         folder, environment);
    Finished finished;
    if (!program.Start() || !program.WaitForExit(Patience))
        return finished;
    finished.Status = program.Status();
    finished.Out = program.Out();
    finished.Err = program.Err();
    return finished;
}

// An unreadable file counts as 0 rows, so a comparison with the expected number fails instead of
// the helper; a readable file without rows looks the same.
std::size_t RowsOf(const fs::path& file) {
    const MeasurementRead read = ReadMeasurementsFile(file);
    return read.Error.isEmpty() ? read.Data.RowCount() : 0;
}

// Hidden names are listed too, so a leftover temporary file that starts with a dot is seen.
std::vector<std::string> NamesIn(const QString& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.toStdString()))
        names.push_back(entry.path().filename().string());
    // A directory is iterated in no set order; sorting lets callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CaptureOut, LongNamesAreSavedWhereTheFolderTakesThem) {
    // A temporary name of the form .NAME.PID.tmp adds six characters and the process id: at 241 an
    // eight-digit id still fits into 255, at 243 only six digits do, and at 255 nothing can be
    // added.
    for (int length : {241, 243, 255}) {
        SCOPED_TRACE(length);
        QTemporaryDir dir;
        const std::string name = std::string(std::size_t(length - 4), 'n') + ".txt";
        const Finished run = Capture(dir.filePath(QString::fromStdString(name)), dir.path());
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(RowsOf(fs::path(dir.path().toStdString()) / name), 64u);
        EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{name}); // nothing left beside it
    }
    // One more is no name at all: refused before connecting.
    QTemporaryDir dir;
    // 252 + 4 = 256 characters, one above the usual limit of 255 for a name.
    const Finished run = Capture(dir.filePath(QString(252, 'n') + ".txt"), dir.path());
    EXPECT_EQ(run.Status, 2) << run.Err;
    EXPECT_NE(run.Err.find("File name too long"), std::string::npos) << run.Err;
    EXPECT_TRUE(NamesIn(dir.path()).empty());
}

TEST(CaptureOut, BackslashIsPartOfTheName) {
    QTemporaryDir dir;
    // This folder gives a wrong reading somewhere to land: were the backslash taken as a
    // separator, the file would appear as slash.txt in here.
    ASSERT_TRUE(fs::create_directory(dir.filePath("back").toStdString()));
    const Finished run = Capture(dir.filePath("back\\slash.txt"), dir.path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(RowsOf(dir.filePath("back\\slash.txt").toStdString()), 64u);
    EXPECT_TRUE(fs::is_empty(dir.filePath("back").toStdString()));
}

// A script reads the name from the first line and the summary from the second.
TEST(CaptureOut, LineEndInTheNameKeepsStandardOutputTwoLines) {
    QTemporaryDir dir;
    const QString name = dir.filePath("two\nlines.txt");
    const Finished run = Capture(name, dir.path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(RowsOf(name.toStdString()), 64u);
    // One line end follows the name and one the summary; the name's own, if printed raw, would
    // make three.
    EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 2) << run.Out;
    // rfind with position 0 matches at the start only, so this is a test for a prefix. The line
    // end is escaped in the printed name alone; the file on disk was found above under its real
    // name.
    EXPECT_EQ(
        run.Out.rfind(dir.filePath("two{0x0A}lines.txt\n1 run x 64 samples").toStdString(), 0), 0u)
        << run.Out;
}

TEST(CaptureOut, FifoWithAReaderReceivesTheWholeFile) {
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("pipe").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for reading blocks until a writer opens it, and the writer is the child
    // started below, so the reader needs a thread of its own.
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), {});
    });
    const Finished run = Capture(QString::fromStdString(fifo), dir.path());
    // A program that failed before it opened the FIFO leaves the reader blocked in its open.
    // Opening and closing the write end lets it go on to an end of file. With O_NONBLOCK the open
    // fails at once if the reader has already gone, where a plain one would block.
    if (run.Status != 0) { // the reader must not wait for ever
        const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (unblock >= 0)
            ::close(unblock);
    }
    // Only after the join may `received` be read here, as the thread writes it without a lock.
    reader.join();
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(fs::is_fifo(fifo));
    const fs::path copy = dir.filePath("copy.txt").toStdString();
    // The unnamed stream is closed at the end of this statement, so the copy is complete before
    // RowsOf() opens it.
    std::ofstream(copy, std::ios::binary) << received;
    EXPECT_EQ(RowsOf(copy), 64u) << received.substr(0, 200);
}

// A FIFO that nobody reads: the save waits up to its time limit, or until a
// stop, and the runs are kept as after any save that fails.
struct FifoCase {
    const char* Name;
    int Signal; // sent while the save waits; 0: none
    int Status;
};

class CaptureToFifo : public ::testing::TestWithParam<FifoCase> {};

TEST_P(CaptureToFifo, WithoutAReaderKeepsTheRuns) {
    QTemporaryDir dir, temporary;
    const std::string fifo = dir.filePath("pipe").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // TMPDIR leads to a folder of the test's own, so whatever turns up there was put there by this
    // run.
    ProgramChild program({"--capture", "--simulate=ch2=sine:1.5:50", "--channel", "2", "--samples",
                          "64", "--fast", "--out", QString::fromStdString(fifo)},
                         dir.path(), {"TMPDIR=" + temporary.path()});
    ASSERT_TRUE(program.Start());
    // Waiting for this message puts the signal into the wait for a reader; sent earlier, it would
    // stop the capture itself, which is another path.
    ASSERT_TRUE(program.WaitForError("waiting up to 10 s for a reader of the FIFO", Patience))
        << program.Err();
    if (GetParam().Signal)
        program.Signal(GetParam().Signal);
    ASSERT_TRUE(program.WaitForExit(Patience));
    EXPECT_EQ(program.Status(), GetParam().Status) << program.Err();
    EXPECT_TRUE(fs::is_fifo(fifo));
    const std::vector<std::string> kept = NamesIn(temporary.path());
    ASSERT_EQ(kept.size(), 1u) << program.Err();
    const fs::path keptFile = fs::path(temporary.path().toStdString()) / kept[0];
    EXPECT_EQ(RowsOf(keptFile), 64u);
    EXPECT_NE(program.Err().find("kept in " + keptFile.string()), std::string::npos)
        << program.Err();
    // The first line of standard output names the file that really holds the runs, not the FIFO
    // asked for.
    EXPECT_EQ(program.Out().rfind(keptFile.string() + "\n", 0), 0u) << program.Out();
}

// 143 is 128 + 15, the shell's way of reporting SIGTERM; the case without a signal ends with 5, as
// other saves that fail after the capture.
INSTANTIATE_TEST_SUITE_P(Capture, CaptureToFifo,
                         ::testing::Values(FifoCase{"NoReaderWithinTheTimeLimit", 0, 5},
                                           FifoCase{"StoppedWhileWaiting", SIGTERM, 143}),
                         [](const auto& info) { return std::string(info.param.Name); });

// `--out /dev/stdout`, through a link of the test's own: a program that
// replaced the link would not replace the system's.
TEST(CaptureOut, StandardOutputCarriesTheFileThenTheSummary) {
    QTemporaryDir dir;
    const std::string stdoutLink = dir.filePath("stdout").toStdString();
    // /proc/self is resolved by the process that opens it, so the link leads to the child's
    // standard output and not to the test's.
    fs::create_symlink("/proc/self/fd/1", stdoutLink);
    const Finished run = Capture(QString::fromStdString(stdoutLink), dir.path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(stdoutLink)));
    const fs::path copy = dir.filePath("copy.txt").toStdString();
    // The file and the summary share one stream; the line with the link's name marks where the
    // file ends, and all before it must read as a measurement file.
    const std::size_t summary = run.Out.find(stdoutLink + "\n1 run x 64 samples");
    ASSERT_NE(summary, std::string::npos) << run.Out.substr(0, 300);
    std::ofstream(copy, std::ios::binary) << run.Out.substr(0, summary);
    EXPECT_EQ(RowsOf(copy), 64u);
}

// Seen as root: a device node, or a link to one, was replaced by a file.
TEST(CaptureOut, DeviceNodeAndALinkToItAreWrittenThroughAndStay) {
    QTemporaryDir dir;
    const std::string node = dir.filePath("null").toStdString();
    // Major 1, minor 3 is the null device on Linux, so what is written through the node vanishes
    // and only the node itself can be checked.
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs root";
    const std::string link = dir.filePath("link").toStdString();
    fs::create_symlink(node, link);
    // Both entries are checked after each run, since a save through the link could replace either
    // the link or the node behind it.
    for (const std::string& out : {node, link}) {
        SCOPED_TRACE(out);
        const Finished run = Capture(QString::fromStdString(out), dir.path());
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_TRUE(fs::is_character_file(fs::symlink_status(node)));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
        EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"link", "null"}));
    }
}

TEST(CaptureOut, LinkThatLeadsNowhereIsRefusedAndStays) {
    QTemporaryDir dir;
    struct Case {
        const char* Name;
        const char* PointsTo;
        const char* Reason;
    } cases[] = {
        {"dangling", "missing.txt", "does not exist"},
        {"loop", "loop", "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string link = dir.filePath(c.Name).toStdString();
        // A relative target is resolved from the link's own folder: "loop" therefore leads to
        // itself, and "missing.txt" to a name in `dir` that nothing has created.
        fs::create_symlink(c.PointsTo, link);
        const Finished run = Capture(QString::fromStdString(link), dir.path());
        EXPECT_EQ(run.Status, 2) << run.Err;
        EXPECT_NE(run.Err.find(c.Reason), std::string::npos) << run.Err;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
        EXPECT_EQ(fs::read_symlink(link), c.PointsTo);
    }
    // Writing through the dangling link would have created its target.
    EXPECT_FALSE(fs::exists(dir.filePath("missing.txt").toStdString()));
}

TEST(CaptureOut, ReplacedFileKeepsOwnerAndModeButNoSetIdBit) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("cap.txt").toStdString();
    std::ofstream(file) << "old\n";
    // 06754 is 0754 with the set-user-ID bit 04000 and the set-group-ID bit 02000.
    ASSERT_EQ(::chmod(file.c_str(), 06754), 0);
    // Only root can give a file to another owner, so the owner is checked for root alone.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
    const Finished run = Capture(QString::fromStdString(file), dir.path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(RowsOf(file), 64u);
    struct stat now {};
    ASSERT_EQ(::stat(file.c_str(), &now), 0);
    // The mask 07777 drops the file type but keeps the set-ID and sticky bits, so one of those
    // left on the file fails the comparison.
    EXPECT_EQ(now.st_mode & 07777, 0754u);
    if (root) {
        EXPECT_EQ(now.st_uid, 65534u);
        EXPECT_EQ(now.st_gid, 65534u);
    }
}

// A file system that fills up during the save: the runs go to the temporary
// folder, whose file is named, and the status says "captured, not saved".
TEST(CaptureSave, FullFileSystemKeepsTheRunsInTheTemporaryFolder) {
    QTemporaryDir small, temporary;
    if (::mount("tmpfs", small.path().toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    // Declared after `small` and so destroyed before it: the file system is detached before
    // QTemporaryDir removes the folder under it, also when an ASSERT returns early.
    struct Unmount {
        QString Path;
        ~Unmount() { ::umount2(Path.toLocal8Bit().constData(), MNT_DETACH); }
    } unmount{small.path()};
    const QString file = small.path() + "/cap.txt";
    // 2 x 8192 rows in 64 KiB would leave 4 bytes for a row, so the save has to run out of space.
    const Finished run = Capture(file, small.path(), 8192, 2, {"TMPDIR=" + temporary.path()});
    EXPECT_EQ(run.Status, 5) << run.Err;
    EXPECT_NE(run.Err.find("No space left on device"), std::string::npos) << run.Err;
    EXPECT_FALSE(fs::exists(file.toStdString()));
    EXPECT_TRUE(fs::is_empty(small.path().toStdString())) << "nothing half-written left";
    const std::vector<std::string> kept = NamesIn(temporary.path());
    ASSERT_EQ(kept.size(), 1u) << run.Err;
    const fs::path keptFile = fs::path(temporary.path().toStdString()) / kept[0];
    EXPECT_NE(run.Err.find(keptFile.string()), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out.rfind(keptFile.string() + "\n", 0), 0u) << run.Out;
    EXPECT_EQ(RowsOf(keptFile), 2u * 8192);
}

TEST(CaptureSave, SummaryThatCannotBeWrittenIsStatusOne) {
    QTemporaryDir dir;
    ProgramChild program(
        {"--capture", "--simulate", "--samples", "16", "--out", dir.filePath("cap.txt")},
        dir.path());
    // The redirection takes effect only if set before the start. Every write to /dev/full fails
    // with "no space left", while --out names an ordinary file.
    program.Process().setStandardOutputFile("/dev/full");
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitForExit(Patience));
    EXPECT_EQ(program.Status(), 1) << program.Err();
    EXPECT_NE(program.Err().find("standard output"), std::string::npos) << program.Err();
}

} // namespace
