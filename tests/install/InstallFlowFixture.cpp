/*
 * Builds a throwaway distribution folder, writes a matching database into it and drives the
 * installer window through an installation and then a removal. Removal takes its command line from
 * the Uninstall key in the registry, so it needs an earlier Install in the same test. Both steps
 * set the global command line and program file before they create a TMainForm, because the window
 * picks its mode from them. A separate helper compares two databases line by line.
 */
#include "InstallFlowFixture.h"

#include "Application.h"
#include "InstallForm.h"
#include "ProgramState.h"

using platform::Registry;
using platform::RootKey;

QString Text(const fs::path& path) {
    return QString::fromStdString(path.string());
}

QString ReadValue(RootKey root, const QString& key, const QString& name) {
    Registry registry(root);
    return registry.OpenKeyReadOnly(key) ? registry.ReadString(name) : QString("<no key>");
}

QString UninstallKeyOf(const QString& group) {
    return "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + group;
}

void InstallFlowFixture::SetUp() {
    dist = env.root / "dist";
    defaultFolder = env.root / "ORVEXEV";
    chosen = env.root / "Chosen Folder";
    WriteFile(dist / "A.EXE", "#!/bin/sh\n");
    fs::permissions(dist / "A.EXE", fs::perms::owner_all);
    WriteFile(dist / "B.DLL", "library");
    // Read-only on purpose, so that a test can see whether the installed copy becomes writable.
    fs::permissions(dist / "B.DLL", fs::perms::owner_read | fs::perms::group_read);
    WriteFile(dist / "MANUAL.HLP", "help");
    WriteFile(dist / "readme.txt", "read me");
    WriteFile(dist / "TEMPLATE.ABC", "");
    WriteFile(dist / "Install", "the installer program");
    fs::permissions(dist / "Install", fs::perms::owner_all);
    SetProgramFile(Text(dist / "Install"));
    CommandLine.clear();
    // Only "start" opens a document; running it directly is refused.
    env.commandResult = [](const std::string& line) {
        // WinExec reports success with values above 31, so 33 means started and 11 means failed. A
        // bare path to readme.txt gets 11, the same path after "start " gets 33.
        return line.rfind("start ", 0) == 0 ? 33 : 11;
    };
}

void InstallFlowFixture::TearDown() {
    // These settings are process-wide rather than part of env, and would carry over into the next
    // test.
    CommandLine.clear();
    SetProgramFile(QString());
    platform::SetTerminated(false);
}

std::string InstallFlowFixture::Database() const {
    const std::string df = defaultFolder.string();
    // Path and the registry lines name defaultFolder, so a test installing into `chosen` can see
    // them rewritten. extraFiles continues the Main section and extraTemplates opens the Windows
    // section; each must bring its own line ends.
    return "[Main]\nPath=" + df + "\nGroup=" + group.toStdString() +
           "\nVersion=1.02\n"
           "FILE1=A.EXE,Alpha,ICON\nFILE2=B.DLL,Library\nFILE3=MANUAL.HLP,Manual\n"
           "FILE4=readme.txt,Read me,ICON\n" +
           extraFiles + "\n[Windows]\n" + extraTemplates +
           "SHELLNEW1=TEMPLATE.ABC\n"
           "[RegKeysToInstall]\n"
           "R1=\\Software\\Orvex\\Kit,\"@\",\"" +
           df +
           "/A.EXE\"\n"
           "R2=HKCR\\.abc\\ShellNew,\"NullFile\",\"\"\n"
           "R3=\\.abc,@,Orvex.Document\n"
           "R4=HKLM\\Software\\Orvex\\Kit,Command,\"run " +
           df +
           "/A.EXE\"\n"
           "[RegKeysToRemove]\nK1=\\Software\\Orvex\nK2=HKCR\\.abc\n"
           "K3=HKLM\\Software\\Orvex\n"
           "[PostLaunch]\n" +
           postLaunch;
}

void InstallFlowFixture::Install(const QString& folder, const QString& typedGroup) {
    WriteFile(dist / "UNINST.INI", Database());
    // Started from the distribution folder without arguments.
    SetProgramFile(Text(dist / "Install"));
    CommandLine.clear();
    TMainForm form;
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(form.FolderNameEdit->text(), Text(defaultFolder));
    form.FolderNameEdit->setText(folder);
    if (!typedGroup.isEmpty())
        form.GroupNameEdit->setText(typedGroup);
    form.ActionButton->click();
    shownFolder = form.FolderNameEdit->text();
    shownGroup = form.GroupNameEdit->text();
}

void InstallFlowFixture::RunRegisteredUninstaller() {
    QString commandLine =
        ReadValue(RootKey::HKEY_LOCAL_MACHINE, UninstallKeyOf(group), "UninstallString");
    QString uninstaller = Text(env.windows / "UnOrvex.exe");
    ASSERT_TRUE(commandLine.startsWith(uninstaller + " ")) << commandLine.toStdString();
    // Drops the program and one blank. The rest is the database path, and a blank inside it, as in
    // "Chosen Folder", stays.
    CommandLine = commandLine.mid(uninstaller.size() + 1);
    SetProgramFile(uninstaller);
    // Forgets the installation's messages, so that later checks see those of the removal alone.
    platform::ShownMessageBoxes().clear();
    TMainForm form;
    ASSERT_EQ(form.ActionButton->text(), "Remove");
    ASSERT_EQ(form.FolderNameEdit->text(), Text(chosen));
    form.ActionButton->click();
}

std::string DifferencesBesidesPathAndGroup(const std::string& one, const std::string& other) {
    // Split after each "\n", so that line ends are compared too.
    auto lines = [](const std::string& text) {
        std::vector<std::string> result;
        for (std::size_t start = 0; start < text.size();) {
            // Without a further "\n" find gives npos, and the minimum falls back to the last
            // character. For "a\nb" the ends are 2 and 3, giving "a\n" and "b".
            std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
            result.push_back(text.substr(start, end - start));
            start = end;
        }
        return result;
    };
    const std::vector<std::string> a = lines(one), b = lines(other);
    std::string differences;
    bool inMain = false;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        // Lines are paired by position, so one inserted line shifts all that follow it.
        const std::string left = i < a.size() ? a[i] : "<none>",
                          right = i < b.size() ? b[i] : "<none>";
        if (!left.empty() && left[0] == '[')
            inMain = left.rfind("[Main]", 0) == 0;
        auto named = [&](const char* name) {
            return left.rfind(name, 0) == 0 && right.rfind(name, 0) == 0;
        };
        auto lineEnd = [](const std::string& line) {
            // For a line of nothing but line ends npos + 1 wraps to 0, and the whole line is
            // returned.
            return line.substr(line.find_last_not_of("\r\n") + 1);
        };
        const bool valueOnly =
            inMain && (named("Path=") || named("Group=")) && lineEnd(left) == lineEnd(right);
        if (left != right && !valueOnly)
            differences += "line " + std::to_string(i + 1) + ": " + left + " | " + right + "\n";
    }
    return differences;
}
