// The Program Manager DDE service: the same command strings, kept as a
// freedesktop.org menu (one .directory entry and one .desktop file per item in
// the user's applications folder, merged into the menu by a .menu file).
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <vector>

namespace platform {

// A DDE client conversation as far as executing macros goes.
class DdeClientConv {
public:
    virtual ~DdeClientConv() = default;
    // False when the execution cannot be started.
    virtual bool ExecuteMacro(const QString& macro, bool waitFlag) = 0;
    // True while the last execution is pending.
    virtual bool WaitStat() const = 0;
    // Whether the last execution, once done, was carried out.
    virtual bool LastMacroSucceeded() const { return true; }
};

struct DdeCommand {
    QString name;
    QStringList arguments;
};

// "[Name(arg,\"arg\")][Name2]..." into its commands; nothing when malformed.
std::optional<std::vector<DdeCommand>> ParseDdeMacro(const QString& macro);

struct MenuFolders {
    std::filesystem::path applications; // .desktop files
    std::filesystem::path directories;  // .directory entries
    std::filesystem::path mergedMenus;  // .menu files merged into the applications menu
    // Under $XDG_DATA_HOME and $XDG_CONFIG_HOME (or their defaults).
    static MenuFolders ForCurrentUser();
};

struct ProgManItem {
    QString name;
    QString commandLine; // as given to AddItem
    QString exec;        // the desktop entry's Exec line
    QString workingFolder;
};

// The item a desktop file describes, from the file's bytes.
ProgManItem ParseDesktopItem(const QByteArray& bytes);

class ProgramManager : public DdeClientConv {
public:
    explicit ProgramManager(MenuFolders folders = MenuFolders::ForCurrentUser());

    // Commands run at once, so nothing is ever pending. A command that fails
    // stops the rest of its macro, as Program Manager does.
    bool ExecuteMacro(const QString& macro, bool waitFlag) override;
    bool WaitStat() const override { return false; }
    bool LastMacroSucceeded() const override { return FLastSucceeded; }

    bool GroupExists(const QString& group) const;
    std::vector<ProgManItem> Items(const QString& group) const;

private:
    bool Run(const DdeCommand& command);
    bool CreateGroup(const QString& group);
    bool ShowGroup(const QString& group);
    bool ReplaceItem(const QString& name);
    bool AddItem(const QStringList& arguments);
    bool DeleteGroup(const QString& group);

    std::filesystem::path GroupFolder(const QString& group) const;
    std::filesystem::path DirectoryFile(const QString& group) const;
    std::filesystem::path MenuFile(const QString& group) const;
    // An item of the current group, below the applications folder.
    std::filesystem::path ItemFile(const QString& name) const;

    MenuFolders FFolders;
    QString FCurrentGroup;
    bool FLastSucceeded = true;
};

} // namespace platform
