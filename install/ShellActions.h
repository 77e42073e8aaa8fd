// Program Manager items and launching files, shared by install and removal.
#pragma once
#include "ProgMan.h"
#include "ProgressView.h"

#include <QString>

class ShellActions {
public:
    ShellActions(platform::DdeClientConv& conversation, ProgressView& view)
        : FConversation(conversation), FView(view) {}

    // Sends one Program Manager command string; gives up after 10 s pending.
    bool DdeExecute(const QString& macro);
    // An item whose texts cannot be carried in a command is reported as failed.
    void AddProgramItem(const QString& description, const QString& path);
    void AddUninstallItem(const QString& commandLine, const QString& uninstaller,
                          const QString& windowsFolder);
    // Tries the path itself, then "start " and "explorer " in front of it.
    bool LaunchFile(const QString& path);

private:
    bool Refuse(const QString& macro);

    platform::DdeClientConv& FConversation;
    ProgressView& FView;
};
