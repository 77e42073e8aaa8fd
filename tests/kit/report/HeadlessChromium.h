// Headless Chromium as a child process that opens one page file and reports
// what the page did: its console messages and the network requests it made.
#pragma once
#include <QProcess>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace chromium {

struct PageRun {
    bool Finished = false; // the browser ended by itself within the time allowed
    int ExitCode = -1;
    std::string Error;                     // why the run could not be judged
    std::vector<std::string> Console;      // console messages, CSP violations among them
    std::vector<std::string> PageRequests; // URLs the page asked the network for
};

// The browser's path, or empty when it is not installed.
std::filesystem::path Executable();

// One page opened in a browser of its own: a fresh profile and logs under
// `work`, and `what` to do with it (--screenshot=..., --print-to-pdf=...).
// Starts at once, so several can run side by side; Wait() blocks on the process.
class PageOpening {
public:
    PageOpening(const std::filesystem::path& page, const std::filesystem::path& work,
                const std::vector<std::string>& what);
    ~PageOpening();
    PageOpening(const PageOpening&) = delete;
    PageOpening& operator=(const PageOpening&) = delete;

    PageRun Wait();

private:
    std::filesystem::path FWork;
    std::unique_ptr<QProcess> FProcess;
};

// The requests of a network log that a page made, as opposed to the
// browser's own background traffic.
std::vector<std::string> PageRequests(const std::string& netLogJson, std::string& error);

// The console messages in the browser's log on standard error.
std::vector<std::string> ConsoleMessages(const std::string& log);

} // namespace chromium
