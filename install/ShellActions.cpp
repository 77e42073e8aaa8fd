#include "ShellActions.h"

#include "CommandRunner.h"
#include "MessageBox.h"
#include "TickCounter.h"

namespace {
constexpr uint32_t DdeTimeoutMs = 10000;
}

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
    FView.ShowStatus("dde done: " + macro);
    return true;
}

void ShellActions::AddProgramItem(const QString& description, const QString& path) {
    if (DdeExecute(QString("[ReplaceItem(\"%1\")]").arg(description)))
        DdeExecute(QString("[AddItem(\"%1\",\"%2\")]").arg(path, description));
}

void ShellActions::AddUninstallItem(const QString& commandLine, const QString& uninstaller,
                                    const QString& windowsFolder) {
    if (DdeExecute("[ReplaceItem(\"UnInstall\")]"))
        DdeExecute(QString("[AddItem(%1,\"UnInstall\",\"%2\",\"0\",\"0\",\"0\",\"%3\")]")
                       .arg(commandLine, uninstaller, windowsFolder));
}

bool ShellActions::LaunchFile(const QString& path) {
    const QString tries[] = {path, "start " + path, "explorer " + path};
    QString last;
    for (const QString& commandLine : tries) {
        last = commandLine;
        int result = platform::WinExec(commandLine.toStdString(), platform::SW_SHOWNORMAL);
        if (result >= 32)
            return true;
        // Not found at all: the fall-backs would not find it either.
        if (result == int(platform::ERROR_FILE_NOT_FOUND) && commandLine == path)
            break;
    }
    const uint32_t error = platform::GetLastError();
    platform::MessageBox(QString("%1\nError %2: %3")
                             .arg(last)
                             .arg(error)
                             .arg(QString::fromStdString(platform::SystemErrorText(error))));
    return false;
}
