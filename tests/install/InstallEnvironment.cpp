/*
 * Gives the installer tests a machine of their own: a temporary root whose folders stand for
 * Windows, the user's data and settings and the registry, all reached through environment
 * variables. The constructor also takes over message boxes and program starts, so that boxes are
 * answered with OK and commands are recorded. The destructor puts the previous handlers and
 * variables back. The free functions write and read exact bytes, turn a folder tree into
 * comparable text, split Exec lines and wait for files made by real processes.
 */
#include "InstallEnvironment.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <fstream>
#include <sstream>

InstallEnvironment::InstallEnvironment() {
    root = FTemp.path().toStdString();
    windows = root / "Windows";
    data = root / "data";
    config = root / "config";
    registry = root / "registry";
    Set("ORVEX_WINDOWS_DIR", windows);
    Set("XDG_DATA_HOME", data);
    Set("XDG_CONFIG_HOME", config);
    Set("ORVEX_REGISTRY", registry);
    Set("ORVEX_REGISTRY_HKLM", registry / "HKLM");
    Set("ORVEX_REGISTRY_HKCU", registry / "HKCU");
    Set("ORVEX_REGISTRY_HKCR", registry / "HKCR");
    // The list of shown boxes is shared by the whole process, so those of an earlier test are
    // dropped.
    platform::ShownMessageBoxes().clear();
    FPreviousAnswerer = platform::SetMessageBoxAnswerer(
        [](const platform::MessageBoxCall&) { return platform::IDOK; });
    // The runner captures this, so it must be taken out again before the object is gone, as the
    // destructor does.
    FPreviousRunner = platform::SetCommandRunner([this](const std::string& line, int) {
        commands.push_back(line);
        int result = commandResult(line);
        // Results above 31 mean success, as with WinExec; smaller ones are error codes. A result
        // of 2 sets the last error to 2, and 33 sets it to 0.
        platform::SetLastError(result > 31 ? 0 : uint32_t(result));
        return result;
    });
    FPreviousArgumentRunner =
        platform::SetArgumentRunner([this](const std::vector<std::string>& words, int show) {
            // The words are kept apart here because the joined line loses their borders: "my kit"
            // as one word or as two gives the same text.
            argumentVectors.push_back(words);
            std::string line;
            for (const std::string& word : words)
                line += (line.empty() ? "" : " ") + word;
            return platform::WinExec(line, show);
        });
}

InstallEnvironment::~InstallEnvironment() {
    platform::SetArgumentRunner(FPreviousArgumentRunner);
    platform::SetCommandRunner(FPreviousRunner);
    platform::SetMessageBoxAnswerer(FPreviousAnswerer);
    for (const auto& [name, saved] : FSaved) {
        // The flag tells an unset variable from an empty one, which qgetenv alone cannot.
        if (saved.first)
            qputenv(name.c_str(), saved.second);
        else
            qunsetenv(name.c_str());
    }
}

void InstallEnvironment::Set(const char* name, const fs::path& value) {
    // The first call for a name saves its value. Saving again would store the test's own value,
    // and the destructor would restore that.
    if (!FSaved.count(name))
        FSaved[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
    qputenv(name, QByteArray::fromStdString(value.string()));
}

QStringList InstallEnvironment::MessageTexts() const {
    QStringList texts;
    for (const platform::MessageBoxCall& call : Messages())
        texts << call.text;
    return texts;
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so two missing files compare as equal.
std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string TreeListing(const fs::path& folder, const std::vector<fs::path>& except) {
    std::vector<std::string> lines;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path path = it->path();
        if (std::find(except.begin(), except.end(), path) != except.end()) {
            // Without this the iterator would skip the folder's own line but still go down into
            // it.
            it.disable_recursion_pending();
            continue;
        }
        // Links are described by their target path and not followed, so a changed link shows up as
        // such.
        const fs::file_status status = fs::symlink_status(path);
        std::ostringstream line;
        line << path.lexically_relative(folder).string() << " ";
        if (fs::is_symlink(status))
            line << "link -> " << fs::read_symlink(path).string();
        else if (fs::is_directory(status))
            line << "folder";
        else
            line << "file " << ReadFile(path);
        line << " mode " << std::oct << int(status.permissions());
        lines.push_back(line.str());
    }
    // Directory order is unspecified, so two listings can be compared only once sorted.
    std::sort(lines.begin(), lines.end());
    std::string listing;
    for (const std::string& line : lines)
        listing += line + "\n";
    return listing;
}

std::vector<std::string> ExecWords(const QString& exec) {
    // A word is quoted, with "\" keeping the character after it, or plain.
    static const QRegularExpression word(R"re("((?:[^"\\]|\\.)*)"|([^ "]+))re");
    static const QRegularExpression escaped(R"re(\\(.))re");
    std::vector<std::string> words;
    for (const QRegularExpressionMatch& match : word.globalMatch(exec)) {
        QString text =
            match.hasCaptured(1) ? match.captured(1).replace(escaped, "\\1") : match.captured(2);
        // Percent signs are halved after the backslashes are undone: "my  kit" in quotes keeps
        // both blanks, and a%%b becomes a%b.
        words.push_back(text.replace(QLatin1String("%%"), QLatin1String("%")).toStdString());
    }
    return words;
}

bool WaitForFile(const fs::path& path) {
    // A real child process runs on the real clock: nothing virtual to advance.
    for (QDeadlineTimer deadline(30000); !deadline.hasExpired(); QThread::msleep(10))
        if (fs::exists(path))
            return true;
    // A last look catches a file that appeared during the final sleep.
    return fs::exists(path);
}
