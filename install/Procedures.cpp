/*
 * Carries out the installation or removal as one fixed sequence of steps, reporting each to the
 * view. Both procedures first check the folder and group, then walk the same FilesToInstall and
 * ShellNewFiles lists, so that removal deletes what installation copied. File names from the
 * database go through BeginItem, which refuses names that are not plain file names. WindowsFolder
 * is program-wide and is set in Run before the template steps use it. A refused file is skipped
 * and noted in errorText while the rest goes on.
 */
#include "Procedures.h"

#include "CommandRunner.h"
#include "DestinationNames.h"
#include "MessageBox.h"
#include "ProgramState.h"
#include "RegistryValues.h"
#include "ReplaceFile.h"
#include "SystemFolders.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

fs::path ToPath(const QString& text) {
    return fs::path(text.toStdString());
}
QString ToText(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Deletes the file by its real name below the folder, never through a link.
void DeleteFile(const fs::path& folder, const fs::path& name) {
    // The search needs the full path, but the deletion wants one relative to the folder: "/kit"
    // and "a.exe" may find "/kit/A.EXE", which becomes "A.EXE" again.
    platform::DeleteFileBelow(folder, RealFileName(folder / name).lexically_relative(folder));
}

QString Bracketed(const QString& text) {
    return u'[' + text + u']';
}

} // namespace

// The name and description appear even for a refused file, so the user sees which one it was. The
// given status is shown only on acceptance; otherwise the one from Refuse stays.
bool Procedure::BeginItem(const QString& fileName, const QString& description,
                          const QString& status) {
    FContext.view.ShowFileName(Bracketed(fileName));
    FContext.view.ShowDescription(Bracketed(description));
    if (Refuse(fileName))
        return false;
    FContext.view.ShowStatus(status);
    return true;
}

// Checks the group only when the folder is accepted, so at most one message appears. Both Run
// methods call this before they change anything.
bool Procedure::NamesAccepted() {
    QString refusal = FolderRefusal(FContext.folder);
    if (refusal.isEmpty())
        refusal = GroupRefusal(FContext.group);
    if (refusal.isEmpty())
        return true;
    platform::MessageBox(refusal, QString(), platform::MB_OK | platform::MB_ICONSTOP);
    return false;
}

// True means refused. Each refusal overwrites errorText, so the closing message of an installation
// names the last one.
bool Procedure::Refuse(const QString& fileName) {
    if (IsSafeFileName(fileName))
        return false;
    FContext.view.ShowStatus(QString("Skipped unsafe file name %1").arg(fileName));
    FContext.errorText = QString("Error: unsafe file name %1").arg(fileName);
    return true;
}

QString Procedure::InFolder(const QString& fileName) const {
    return FContext.folder + u'/' + fileName;
}

void InstallProcedure::ProcessFile(const QString& fileName, const QString& description, bool icon) {
    if (!BeginItem(fileName, description, "Copying file..."))
        return;
    // The copy keeps the real name of the source, and is writable.
    fs::path source = RealFileName(ToPath(FContext.sourceFolder + u'/' + fileName));
    // Built from the source's real name, not the database's spelling, so that the shortcut points
    // to the file as it is written.
    QString target = InFolder(ToText(source.filename()));
    if (!platform::CopyFileReplacing(source, ToPath(FContext.folder), source.filename()))
        return;
    // Reached only after a successful copy, so no icon is made for a file that was not copied.
    if (icon)
        FShell.AddProgramItem(description, target);
}

void InstallProcedure::CopyTemplates() {
    for (const QString& name : FContext.database.ShellNewFiles()) {
        if (!BeginItem(name, "Windows\\ShellNew\\" + name, "Copying file..."))
            continue;
        fs::path source = RealFileName(ToPath(FContext.sourceFolder + u'/' + name));
        // "ShellNew" is part of the relative name, with the Windows folder as the base, just as
        // DeleteTemplates does it.
        platform::CopyFileReplacing(source, ToPath(WindowsFolder), "ShellNew" / source.filename());
    }
}

// Copies the running program itself; started later with the database's path, the same program
// opens in remove mode.
void InstallProcedure::CopyUninstaller(const QString& uninstaller) {
    FContext.view.ShowFileName(Bracketed(uninstaller));
    FContext.view.ShowDescription("[Orvex UnInstall program]");
    FContext.view.ShowStatus("Copying file...");
    // A new writable file takes the old one's place, whatever its marks.
    const fs::path target = ToPath(uninstaller);
    platform::CopyFileReplacing(ToPath(ProgramFile()), target.parent_path(), target.filename());
}

// Needs the database already copied into the folder. The chosen folder and group replace the
// defaults there, so a later removal starts with the names really used; the source database is not
// touched.
void InstallProcedure::UpdateInstalledDatabase() {
    // Written by replacing the file, so its read-only mark does not matter.
    fs::path installed = RealFileName(ToPath(InFolder("UNINST.INI")));
    FContext.view.ShowStatus("Updating uninstall database...");
    platform::IniFile database(installed);
    database.WriteString("Main", "Path", FContext.folder);
    database.WriteString("Main", "Group", FContext.group);
}

// Handles the lines in the order of the section, so launches and waits can alternate. Names
// beginning with neither RUN nor WAIT are ignored.
void InstallProcedure::PostLaunch() {
    for (const platform::IniEntry& line : FContext.database.Lines("PostLaunch")) {
        if (line.name.startsWith(QLatin1String("RUN"), Qt::CaseInsensitive)) {
            // The upper-case name is what the user sees; the file keeps its own.
            QString shown = InFolder(line.value.toUpper());
            FContext.view.ShowFileName("Post-Launch:");
            FContext.view.ShowDescription(shown);
            platform::MessageBox("Post-Launching " + shown, "Installer", platform::MB_OK);
            // The upper-case path may not exist as written, so the real name is looked up first:
            // "/kit/DEMO.EXE" may find "/kit/demo.exe".
            FShell.LaunchFile(ToText(RealFileName(ToPath(shown))));
        } else if (line.name.startsWith(QLatin1String("WAIT"), Qt::CaseInsensitive)) {
            platform::WinExec(("start /w " + line.value).toStdString(), platform::SW_SHOWNORMAL);
        }
    }
}

// The order matters: the folder must exist before files are copied, and the database must be
// copied before it is updated. Returns true even when the closing message reports a failure, since
// false is reserved for refused names.
bool InstallProcedure::Run() {
    if (!NamesAccepted())
        return false;
    ProgressView& view = FContext.view;
    WindowsFolder = ToText(platform::GetWindowsDirectory());
    const QString uninstaller = WindowsFolder + "/UnOrvex.exe";
    // The database path after the program name is what puts the next start into remove mode.
    const QString commandLine = uninstaller + u' ' + InFolder("UNINST.INI");

    view.ShowFileName(FContext.folder);
    view.ShowDescription("Folder containing program files");
    view.ShowStatus("Creating folder...");
    // The error_code overload reports through its argument instead of throwing, so a failure here
    // does not end the procedure.
    std::error_code ignored;
    fs::create_directories(ToPath(FContext.folder), ignored);

    // One arg() call replaces both places marked %1 with the group name.
    FShell.DdeExecute(QString("[CreateGroup(\"%1\")][ShowGroup(\"%1\",1)]").arg(FContext.group));
    for (const FileEntry& file : FContext.database.FilesToInstall())
        ProcessFile(file.fileName, file.description, file.icon);
    CopyTemplates();
    // The database is copied like any other file, without an icon. RealFileName finds it even when
    // the case on the disk differs.
    ProcessFile("Uninst.ini", "UnInstall Database", false);
    CopyUninstaller(uninstaller);

    view.ShowStatus("Creating shortcut...");
    FShell.AddUninstallItem(commandLine, uninstaller, WindowsFolder);
    view.ShowStatus("Registering uninstall program...");
    RegisterUninstaller(FContext.group, FContext.group, commandLine);
    UpdateInstalledDatabase();
    InstallRegistryValues(FContext.database.Lines("RegKeysToInstall"), FContext.defaultFolder,
                          FContext.folder, view);
    // Comes last, so launched programs find their files and registry values in place.
    PostLaunch();

    view.ShowStatus("Finished.");
    if (FContext.errorText.isEmpty())
        platform::MessageBox("Installation is complete.", QString(), platform::MB_OK);
    else
        platform::MessageBox("Installation failed.\n" + FContext.errorText, QString(),
                             platform::MB_OK | platform::MB_ICONSTOP);
    return true;
}

// For "GUIDE.HLP" the second deletion is for "GUIDE.GID". replace_extension changes name itself,
// so the help file has to be deleted first.
void RemovalProcedure::ProcessFile(const QString& fileName, const QString& description) {
    if (!BeginItem(fileName, description, "Deleting file..."))
        return;
    fs::path name = ToPath(fileName);
    DeleteFile(ToPath(FContext.folder), name);
    // A help file takes the help system's index beside it along.
    if (fileName.endsWith(QLatin1String(".HLP"), Qt::CaseInsensitive))
        DeleteFile(ToPath(FContext.folder), name.replace_extension(".GID"));
}

void RemovalProcedure::DeleteTemplates() {
    for (const QString& name : FContext.database.ShellNewFiles()) {
        if (!BeginItem(name, "Windows\\ShellNew\\" + name, "Deleting file..."))
            continue;
        DeleteFile(ToPath(WindowsFolder), "ShellNew" / ToPath(name));
    }
}

// Deletes the files before the folder, because the folder can go only once it is empty. Returns
// false only for refused names.
bool RemovalProcedure::Run() {
    if (!NamesAccepted())
        return false;
    ProgressView& view = FContext.view;
    WindowsFolder = ToText(platform::GetWindowsDirectory());
    // Read before the database file itself goes.
    const std::vector<platform::IniEntry> keysToRemove = FContext.database.Lines("RegKeysToRemove");

    for (const FileEntry& file : FContext.database.FilesToInstall())
        ProcessFile(file.fileName, file.description);
    DeleteTemplates();
    ProcessFile("Uninst.ini", "UnInstall Database");

    view.ShowFileName(FContext.folder);
    view.ShowDescription("Folder containing program files");
    view.ShowStatus("Deleting folder...");
    // symlink_status does not follow links, so a link standing in the folder's place is left
    // alone. fs::remove fails on a folder that still has content, and that error is ignored.
    std::error_code ignored;
    // Only an empty folder goes; files the user put there keep it.
    if (fs::is_directory(fs::symlink_status(ToPath(FContext.folder), ignored)))
        fs::remove(ToPath(FContext.folder), ignored);

    FShell.DdeExecute(QString("[DeleteGroup(\"%1\")]").arg(FContext.group));
    view.ShowStatus("Unregistering uninstall program...");
    // The group was also the key name at registration, so the same name finds the entry again.
    UnregisterUninstaller(FContext.group);
    RemoveRegistryKeys(keysToRemove);

    view.ShowStatus("Finished.");
    platform::MessageBox("Removal is complete.", QString(), platform::MB_OK);
    return true;
}
