/*
 * Runs a command's work between setting up signals and the application object and printing its
 * text, and turns a failed print into an exit status.
 */
#include "ConsoleRun.h"

#include "Application.h"
#include "StopSignals.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int RunOnConsole(int argc, char** argv, const ConsoleWork& work) {
    // A reader that went away is a failed write to report, not the end.
    std::signal(SIGPIPE, SIG_IGN);
    StopSignals stopSignals;
    // No window and no display: a core application, no platform plugin.
    QCoreApplication application(argc, argv);
    platform::SetApplicationTitle("QDC7316 Evaluation Kit");
    const bool terminal = ::isatty(STDERR_FILENO);
    bool progressShown = false;
    const auto [status, out] = work(
        [&](const std::string& line, bool replace) {
            if (replace && terminal) {
                // Returns to the start of the line and erases what a longer previous line would
                // leave behind.
                std::fprintf(stderr, "\r%s\033[K", line.c_str());
                progressShown = true;
                return;
            }
            if (progressShown)
                std::fputc('\n', stderr);
            progressShown = false;
            std::fprintf(stderr, "%s\n", line.c_str());
        },
        {&StopSignals::Requested, &StopSignals::SetTemporaryFile});
    if (progressShown)
        std::fputc('\n', stderr);
    // Cleared so that an error left by the work is not reported as the write's.
    errno = 0;
    std::fputs(out.c_str(), stdout);
    // Output is buffered, so a full disk may show only at the flush.
    const bool unwritten = std::fflush(stdout) != 0 || std::ferror(stdout);
    const int code = errno;
    if (unwritten) {
        std::fprintf(stderr, "qdc7316: cannot write to standard output: %s\n",
                     code ? std::strerror(code) : "write error");
        // A status that already tells of a failure, such as 4, is kept.
        return status == CaptureDone ? CaptureOutputFailed : status;
    }
    return status;
}
