#include "ShellActions.h"

#include "CommandRunner.h"
#include "MessageBox.h"
#include "TickCounter.h"

namespace {
constexpr uint32_t DdeTimeoutMs = 10000;

// A Program Manager argument has no way to hold a double quote: one would end
// it early and let the rest of the text be read as further commands.
bool CanQuote(std::initializer_list<QString> arguments) {
    for (const QString& argument : arguments)
        if (argument.contains(u'"'))
            return false;
    return true;
}
} // namespace

bool ShellActions::DdeExecute(const QString& macro) {
    const uint32_t start = GetTickCount();
    FView.ShowStatus("dde: " + macro);
    if (!FConversation.ExecuteMacro(macro, false)) {
        FView.ShowStatus("failed: " + macro);
        return false;
    }
    // Polled without handling messages: nothing else may run meanwhile.
    while (FConversation.WaitStat()) {
        if (GetTickCount() - start > DdeTimeoutMs) {
            FView.ShowStatus("timeout: " + macro);
            return false;
        }
    }
    // Carried out, or refused by Program Manager (an item it could not make).
    if (!FConversation.LastMacroSucceeded()) {
        FView.ShowStatus("failed: " + macro);
        return false;
    }
    FView.ShowStatus("dde done: " + macro);
    return true;
}

bool ShellActions::Refuse(const QString& macro) {
    FView.ShowStatus("failed: " + macro);
    return false;
}

void ShellActions::AddProgramItem(const QString& description, const QString& path) {
    const QString replace = QString("[ReplaceItem(\"%1\")]").arg(description);
    const QString add = QString("[AddItem(\"%1\",\"%2\")]").arg(path, description);
    if (!CanQuote({description, path}))
        Refuse(add);
    else if (DdeExecute(replace))
        DdeExecute(add);
}

void ShellActions::AddUninstallItem(const QString& commandLine, const QString& uninstaller,
                                    const QString& windowsFolder) {
    // The command line goes in quotes too, so that a comma or bracket in a
    // folder name stays part of it.
    const QString add = QString("[AddItem(\"%1\",\"UnInstall\",\"%2\",\"0\",\"0\",\"0\",\"%3\")]")
                            .arg(commandLine, uninstaller, windowsFolder);
    if (!CanQuote({commandLine, uninstaller, windowsFolder}))
        Refuse(add);
    else if (DdeExecute("[ReplaceItem(\"UnInstall\")]"))
        DdeExecute(add);
}

bool ShellActions::LaunchFile(const QString& path) {
    // Each try names the path as one word: never split at its blanks, never cut short.
    const std::string file = path.toStdString();
    const std::vector<std::string> tries[] = {{file}, {"start", file}, {"explorer", file}};
    QString last;
    for (const std::vector<std::string>& words : tries) {
        last = words.size() == 1 ? path : QString::fromStdString(words[0]) + u' ' + path;
        int result = platform::WinExecArguments(words, platform::SW_SHOWNORMAL);
        if (result >= 32)
            return true;
        // Not found at all: the fall-backs would not find it either.
        if (result == int(platform::ERROR_FILE_NOT_FOUND) && words.size() == 1)
            break;
    }
    const uint32_t error = platform::GetLastError();
    platform::MessageBox(QString("%1\nError %2: %3")
                             .arg(last)
                             .arg(error)
                             .arg(QString::fromStdString(platform::SystemErrorText(error))));
    return false;
}
