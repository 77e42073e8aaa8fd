// qdc7316 --capture stopped by SIGINT or SIGTERM: the program as a child
// process on the simulated module, sent a real signal while it runs.
#include "MeasurementFile.h"
#include "ProgramChild.h"

#include <QTemporaryDir>

#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <regex>
#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Generous: the machine's two cores may be busy with other work.
constexpr int Patience = 300000;

std::vector<std::string> TemporaryFilesIn(const QString& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.toStdString()))
        if (entry.path().filename().string().ends_with(".tmp"))
            names.push_back(entry.path().filename().string());
    return names;
}

struct SignalCase {
    int Signal;
    const char* Name;
    int Status;
};

class CaptureSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(CaptureSignal, FirstOneKeepsTheCompleteRunsAndEndsWithItsStatus) {
    QTemporaryDir dir;
    const QString file = dir.filePath("cap.txt");
    ProgramChild program({"--capture", "--simulate=ch2=sine:1.5:50", "--channel", "2", "--samples",
                          "2048", "--runs", "1000", "--fast", "--out", file},
                         dir.path());
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitForError("run 1 of 1000", Patience)) << program.Err();
    program.Signal(GetParam().Signal);
    ASSERT_TRUE(program.WaitForExit(Patience));
    EXPECT_EQ(program.Status(), GetParam().Status) << program.Err();

    // The run in progress is dropped; every run before it is in the file.
    std::smatch said;
    const std::string err = program.Err();
    ASSERT_TRUE(std::regex_search(err, said,
                                  std::regex(std::string("stopped by ") + GetParam().Name +
                                             " in run (\\d+) of 1000; the (\\d+) complete runs? "
                                             "(is|are) saved")))
        << err;
    const int kept = std::stoi(said[2]);
    EXPECT_EQ(kept, std::stoi(said[1]) - 1);
    ASSERT_GE(kept, 1);
    const MeasurementRead read = ReadMeasurementsFile(file.toStdString());
    ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
    EXPECT_EQ(read.Data.RowCount(), std::size_t(kept) * 2048);
    EXPECT_TRUE(read.Data.Title.startsWith(kept == 1 ? QString("(Sample Run 1) ")
                                                     : QString("(Sample Runs 1-%1) ").arg(kept)))
        << read.Data.Title.toStdString();
    EXPECT_EQ(program.Out().rfind(file.toStdString() + "\n", 0), 0u) << program.Out();
    EXPECT_TRUE(TemporaryFilesIn(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Capture, CaptureSignal,
                         ::testing::Values(SignalCase{SIGINT, "SIGINT", 130},
                                           SignalCase{SIGTERM, "SIGTERM", 143}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Blocks until a file whose name ends in ".tmp" is written in the watched folder.
bool WaitForTemporaryWrite(int watch, int millis) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, millis) <= 0)
            return false;
        const ssize_t length = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string(event->name).ends_with(".tmp"))
                return true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

// A second signal ends the program at once, even in the middle of the save,
// and takes the save's temporary file with it.
TEST(CaptureSignals, SecondOneDuringTheSaveLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("cap.txt");
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.path().toLocal8Bit().constData(), IN_MODIFY), 0);
    ProgramChild program({"--capture", "--simulate=ch2=sine:1.5:50", "--channel", "2", "--samples",
                          "8192", "--runs", "24", "--fast", "--out", file},
                         dir.path());
    ASSERT_TRUE(program.Start());
    const bool writing = WaitForTemporaryWrite(watch, Patience);
    ::close(watch);
    ASSERT_TRUE(writing) << program.Err();
    // Two different signals, so that neither is merged into the other.
    program.Signal(SIGINT);
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.WaitForExit(Patience));
    EXPECT_TRUE(TemporaryFilesIn(dir.path()).empty());
    EXPECT_EQ(program.Process().exitStatus(), QProcess::CrashExit) << program.Err();
    EXPECT_FALSE(fs::exists(file.toStdString()));
}

// SIGKILL cannot be caught: the save's temporary file stays behind, and the
// next run that saves the same file removes it.
TEST(ReportSignals, TemporaryFileOfASaveKilledOutrightGoesWithTheNextRun) {
    QTemporaryDir dir;
    const QString page = dir.filePath("r.html");
    const QStringList module = {"--simulate=ch5=sine:2.06:437.3:2.048", "--channel", "5", "--fast"};
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.path().toLocal8Bit().constData(), IN_MODIFY), 0);
    ProgramChild killed(QStringList{"--report", page, "--runs", "8", "--samples", "8192"} + module,
                        dir.path());
    ASSERT_TRUE(killed.Start());
    const bool writing = WaitForTemporaryWrite(watch, Patience);
    ::close(watch);
    ASSERT_TRUE(writing) << killed.Err();
    const std::string left = ".r-ch5.txt." + std::to_string(killed.Process().processId()) + ".tmp";
    killed.Signal(SIGKILL);
    ASSERT_TRUE(killed.WaitForExit(Patience));
    ASSERT_EQ(TemporaryFilesIn(dir.path()), std::vector<std::string>{left});

    ProgramChild again(QStringList{"--report", page, "--runs", "1", "--samples", "64"} + module,
                       dir.path());
    ASSERT_TRUE(again.Start());
    ASSERT_TRUE(again.WaitForExit(Patience));
    EXPECT_EQ(again.Status(), 0) << again.Err();
    EXPECT_TRUE(TemporaryFilesIn(dir.path()).empty());
    EXPECT_TRUE(fs::exists(dir.filePath("r-ch5.txt").toStdString()));
}

} // namespace
