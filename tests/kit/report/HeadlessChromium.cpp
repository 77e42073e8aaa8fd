/*
 * Runs the browser as a child process on one local page and turns its log files into a PageRun.
 * The constructor starts the process and returns at once; Wait() blocks until it ends, then hands
 * stderr.txt to ConsoleMessages and net.json to PageRequests. Those two work on plain text alone
 * and need no browser. The file names under the work directory are fixed, so openings that run
 * side by side each need a directory of their own.
 */
#include "HeadlessChromium.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace chromium {

namespace fs = std::filesystem;

namespace {

// Both cores may be busy with builds: allow far more than the few seconds a run takes.
constexpr int TimeoutMs = 180'000;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

fs::path Executable() {
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (fs::exists(candidate))
            return candidate;
    // Starting an empty program name fails, so a machine without the browser shows up in Wait() as
    // "did not start".
    return {};
}

PageOpening::PageOpening(const fs::path& page, const fs::path& work,
                         const std::vector<std::string>& what)
    : FWork(work), FProcess(std::make_unique<QProcess>()) {
    // Must come before start(): the redirected output files need the directory to exist.
    fs::create_directories(work);
    QStringList args = {
        "--headless",
        "--disable-gpu",
        "--user-data-dir=" + QString::fromStdString((work / "profile").string()),
        "--enable-logging=stderr",
        "--log-net-log=" + QString::fromStdString((work / "net.json").string()),
        // Names resolve nowhere, so a request that slips out cannot reach a host.
        "--host-resolver-rules=MAP * ~NOTFOUND",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-extensions",
        "--no-pdf-header-footer",
    };
    if (geteuid() == 0)
        args << "--no-sandbox"; // Chromium refuses to run as root with its sandbox
    for (const std::string& arg : what)
        args << QString::fromStdString(arg);
    // A file URL has no working directory to start from, so a relative page path is made absolute
    // first.
    args << QString::fromStdString("file://" + fs::absolute(page).string());
    FProcess->setStandardOutputFile(QString::fromStdString((work / "stdout.txt").string()));
    FProcess->setStandardErrorFile(QString::fromStdString((work / "stderr.txt").string()));
    FProcess->start(QString::fromStdString(Executable().string()), args);
}

// A run that timed out or was not waited for may still be going; it is killed and waited for, so
// no browser outlives its opening.
PageOpening::~PageOpening() {
    if (FProcess->state() != QProcess::NotRunning) {
        FProcess->kill();
        FProcess->waitForFinished(TimeoutMs);
    }
}

// Starting and finishing each get the full TimeoutMs. An early return leaves Finished false and
// ExitCode -1. Call it once: after a finished run the process is no longer running, and a second
// call would report that it did not start.
PageRun PageOpening::Wait() {
    PageRun run;
    if (!FProcess->waitForStarted(TimeoutMs)) {
        run.Error = "chromium did not start: " + FProcess->errorString().toStdString();
        return run;
    }
    if (!FProcess->waitForFinished(TimeoutMs)) {
        run.Error = "chromium did not finish within " + std::to_string(TimeoutMs / 1000) + " s";
        return run;
    }
    run.Finished = FProcess->exitStatus() == QProcess::NormalExit;
    run.ExitCode = FProcess->exitCode();
    run.Console = ConsoleMessages(ReadFile(FWork / "stderr.txt"));
    if (!fs::exists(FWork / "net.json"))
        run.Error = "chromium wrote no network log";
    else
        run.PageRequests = PageRequests(ReadFile(FWork / "net.json"), run.Error);
    return run;
}

// URLs come in log order, repeats included. An empty list alone does not mean failure: only a
// failure sets `error`, which is otherwise left as it was.
std::vector<std::string> PageRequests(const std::string& netLogJson, std::string& error) {
    QJsonParseError parseError;
    const QJsonDocument log =
        QJsonDocument::fromJson(QByteArray::fromStdString(netLogJson), &parseError);
    if (log.isNull()) {
        error = "the network log is not JSON: " + parseError.errorString().toStdString();
        return {};
    }
    // The log carries its own table from event names to numbers, so the number is looked up and
    // not fixed in the code.
    const QJsonObject types = log["constants"]["logEventTypes"].toObject();
    // Without this check a missing name would read as 0 and could match events of another type.
    if (!types.contains("URL_REQUEST_START_JOB")) {
        error = "the network log names no request event";
        return {};
    }
    const int startJob = types["URL_REQUEST_START_JOB"].toInt();
    std::vector<std::string> urls;
    for (const QJsonValue event : log["events"].toArray()) {
        if (event["type"].toInt() != startJob)
            continue;
        const QJsonObject params = event["params"].toObject();
        // A file page's requests carry its file:// site or its opaque origin;
        // the browser's own update and account checks carry neither.
        const QString key = params["network_isolation_key"].toString();
        const QString site = params["site_for_cookies"].toString();
        const QString initiator = params["initiator"].toString();
        if (key.contains("file://") || site.contains("file://") || initiator == "null" ||
            initiator.startsWith("file://"))
            urls.push_back(params["url"].toString().toStdString());
    }
    return urls;
}

std::vector<std::string> ConsoleMessages(const std::string& log) {
    // "[pid:tid:time:INFO:CONSOLE:12] "message", source: file:///... (12)"
    static const std::regex console(R"(:CONSOLE[^\]]*\] (.*))");
    std::vector<std::string> messages;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, console))
            messages.push_back(match[1]);
    }
    return messages;
}

} // namespace chromium
