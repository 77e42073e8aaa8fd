/*
 * Runs bracketed DDE command strings by writing and deleting menu files. MacroReader first turns
 * the whole string into checked commands, and ProgramManager::Run then dispatches them one at a
 * time, so a malformed string changes nothing on disk. Groups and items live in files found by
 * their encoded names; memory holds just the folders, the last result and the current group.
 * CreateGroup or ShowGroup must set that group before ReplaceItem or AddItem can work, and it
 * carries over from one macro to the next. Items reads back the entries AddItem wrote.
 */
#include "ProgMan.h"

#include "CommandRunner.h"
#include "ReplaceFile.h"
#include "SystemFolders.h"

#include <QCryptographicHash>
#include <QFile>

#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Program Manager's argument counts: fewest and most.
struct CommandShape {
    const char* name;
    int least;
    int most;
};
// Every minimum here is at least 1, which is what lets Run and AddItem use arguments[0] without a
// size check. A new command that may come without arguments needs a check there.
constexpr CommandShape Shapes[] = {
    {"CreateGroup", 1, 3}, {"ShowGroup", 2, 3},   {"ReplaceItem", 1, 1},
    {"AddItem", 1, 10},    {"DeleteGroup", 1, 2},
};

// Reads left to right with a position that never moves back. The methods that return false may
// have consumed text already, so a failure ends the whole read.
class MacroReader {
public:
    explicit MacroReader(const QString& text) : FText(text) {}

    // All or nothing: "[CreateGroup(Tools)][Oops(1)]" gives no commands at all, because the
    // unknown second name discards the first one too.
    std::optional<std::vector<DdeCommand>> Read() {
        std::vector<DdeCommand> commands;
        SkipSpace();
        while (FPos < FText.size()) {
            DdeCommand command;
            if (!Take(u'[') || !ReadName(command.name))
                return std::nullopt;
            SkipSpace();
            // The parentheses may be absent, which leaves the list empty; Known then refuses the
            // command, since 0 is below every minimum.
            if (Take(u'(') && !ReadArguments(command.arguments))
                return std::nullopt;
            if (!Take(u']') || !Known(command))
                return std::nullopt;
            commands.push_back(command);
            SkipSpace();
        }
        // An empty or blank macro counts as malformed.
        if (commands.empty())
            return std::nullopt;
        return commands;
    }

private:
    void SkipSpace() {
        while (FPos < FText.size() && FText[FPos].isSpace())
            ++FPos;
    }
    bool Take(QChar c) {
        SkipSpace();
        if (FPos < FText.size() && FText[FPos] == c) {
            ++FPos;
            return true;
        }
        return false;
    }
    bool ReadName(QString& name) {
        SkipSpace();
        while (FPos < FText.size() && FText[FPos].isLetter())
            name += FText[FPos++];
        return !name.isEmpty();
    }
    // Starts just after "(" and consumes the matching ")". "()" yields one empty argument rather
    // than none, so it passes a minimum of 1 and the command itself has to refuse the empty text.
    bool ReadArguments(QStringList& arguments) {
        for (;;) {
            SkipSpace();
            QString argument;
            // Quoted text is taken as it stands up to the next quote, blanks, commas and brackets
            // included; there is no way to escape a quote inside it.
            if (Take(u'"')) {
                qsizetype end = FText.indexOf(u'"', FPos);
                if (end < 0)
                    return false;
                argument = FText.mid(FPos, end - FPos);
                FPos = end + 1;
            } else {
                // Bare text ends at a comma or ")" and is trimmed. If the macro ends first, the
                // loop stops and both Take calls below fail, so the macro is refused.
                while (FPos < FText.size() && FText[FPos] != u',' && FText[FPos] != u')') {
                    if (FText[FPos] == u'"' || FText[FPos] == u'[' || FText[FPos] == u']')
                        return false;
                    argument += FText[FPos++];
                }
                argument = argument.trimmed();
            }
            arguments << argument;
            if (Take(u')'))
                return true;
            if (!Take(u','))
                return false;
        }
    }
    // Besides checking the argument count, this rewrites the name in the table's spelling:
    // "additem" becomes "AddItem". Run compares case-sensitively and depends on that.
    static bool Known(DdeCommand& command) {
        for (const CommandShape& shape : Shapes)
            if (command.name.compare(QLatin1String(shape.name), Qt::CaseInsensitive) == 0) {
                command.name = QLatin1String(shape.name);
                int count = int(command.arguments.size());
                return count >= shape.least && count <= shape.most;
            }
        return false;
    }

    // A reference, so the caller's string must outlive the reader.
    const QString& FText;
    qsizetype FPos = 0;
};

// File-name form of a group or item name, one to one: names that differ only
// in case meet (as in Program Manager), any other two stay apart. Letters and
// digits stand for themselves, a blank is "-", every other byte "_" and two hex
// digits; a long form keeps its beginning and a digest of the whole name after
// "~", which no short form holds, so that every name fits a file name.
QString FileNameOf(const QString& name) {
    // The digest below is taken from this folded form as well, so long names that differ only in
    // case still meet. "My Tools" becomes "my-tools" and "C++" becomes "c_2b_2b".
    const QByteArray folded = name.toCaseFolded().toUtf8();
    QString text;
    for (char c : folded) {
        // A literal "-" or "_" falls through to the hex form ("_2d", "_5f"), which keeps it apart
        // from a blank and from the escape sign. The cast to uchar keeps bytes above 0x7f from
        // turning into negative numbers.
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            text += QLatin1Char(c);
        else if (c == ' ')
            text += u'-';
        else
            text += u'_' + QString::number(uchar(c), 16).rightJustified(2, u'0');
    }
    // A shortened form has 160 + 1 + 32 = 193 characters. The longest name kept whole has 200, and
    // with "orvex-" and ".directory" around it makes 216, below the usual limit of 255 bytes.
    constexpr qsizetype Longest = 200, Kept = 160;
    if (text.size() > Longest)
        text = text.left(Kept) + u'~' +
               QString::fromLatin1(
                   QCryptographicHash::hash(folded, QCryptographicHash::Sha256).toHex().left(32));
    // A lone "_" stands for the empty name: every byte form has two hex digits.
    return text.isEmpty() ? QStringLiteral("_") : text;
}

QString GroupName(const QString& group) {
    return "orvex-" + FileNameOf(group);
}

// CreateGroup puts this category in the menu's Include rule and AddItem puts it in each item; the
// two must agree or the items do not show up in the group.
QString Category(const QString& group) {
    return "X-Orvex-" + FileNameOf(group);
}

fs::path FileIn(const QString& name) {
    return fs::path(name.toStdString());
}

// String values of desktop entries escape these characters.
QString EscapeValue(const QString& text) {
    QString escaped;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Works in one pass, so an escaped backslash followed by "n" gives a backslash and an "n", not a
// line break. A lone backslash at the end is kept, and an unknown escape yields its second
// character.
QString UnescapeValue(const QString& text) {
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' || i + 1 >= text.size()) {
            plain += text[i];
            continue;
        }
        QChar next = text[++i];
        plain += next == u'n'   ? QChar(u'\n')
                 : next == u't' ? QChar(u'\t')
                 : next == u'r' ? QChar(u'\r')
                 : next == u's' ? QChar(u' ')
                                : next;
    }
    return plain;
}

// One argument of an Exec line, quoted when it holds a reserved character.
QString QuoteExecArgument(const QString& argument) {
    // "%" starts a field code in an Exec line, so it is doubled: the argument "50% off" becomes
    // "50%% off" inside quotes. An empty argument is quoted too, or it would vanish from the line.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString text = argument;
    text.replace(u'%', QStringLiteral("%%"));
    bool needsQuotes = text.isEmpty();
    for (QChar c : text)
        needsQuotes = needsQuotes || reserved.contains(c);
    if (!needsQuotes)
        return text;
    QString quoted = QStringLiteral("\"");
    for (QChar c : text) {
        // These four stay special inside double quotes and need a backslash there.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

QString ExecLine(const ParsedCommand& command, bool runnable) {
    // A document opens with the desktop's opener, as a double click would.
    QStringList words;
    // The opener becomes the first word and the document its argument; any arguments of the
    // command still follow.
    if (!runnable)
        words << QStringLiteral("xdg-open");
    words << QuoteExecArgument(QString::fromStdString(command.program));
    for (const std::string& argument : command.arguments)
        words << QuoteExecArgument(QString::fromStdString(argument));
    return words.join(u' ');
}

// Replaces whatever stands at the name: a planted link is never written through.
bool WriteText(const fs::path& root, const fs::path& relative, const QString& text) {
    // ReplaceFile makes folders below the root but not the root itself, so that is made here. An
    // error is not looked at: without a root folder ReplaceFile fails and reports it.
    std::error_code error;
    fs::create_directories(root, error);
    return ReplaceFile(root, relative, text.toUtf8());
}

} // namespace

std::optional<std::vector<DdeCommand>> ParseDdeMacro(const QString& macro) {
    return MacroReader(macro).Read();
}

// Section headers are skipped without being tracked, so keys from any section count and a later
// duplicate wins. The exec text comes back with its argument quoting still in place, as only the
// value escaping is undone.
ProgManItem ParseDesktopItem(const QByteArray& bytes) {
    ProgManItem item;
    for (const QString& line : QString::fromUtf8(bytes).split(u'\n')) {
        qsizetype equals = line.indexOf(u'=');
        // Skips lines with no "=" or with nothing before it.
        if (equals <= 0 || line.startsWith(u'#') || line.startsWith(u'['))
            continue;
        const QString key = line.left(equals).trimmed();
        // Trimming comes before unescaping, so a tab or line break written as an escape at the end
        // of a value survives. Only the first "=" splits the line; later ones belong to the value.
        const QString value = UnescapeValue(line.mid(equals + 1).trimmed());
        if (key == u"Name")
            item.name = value;
        else if (key == u"Exec")
            item.exec = value;
        else if (key == u"Path")
            item.workingFolder = value;
        else if (key == u"X-Orvex-CommandLine")
            item.commandLine = value;
    }
    return item;
}

MenuFolders MenuFolders::ForCurrentUser() {
    return {UserDataFolder() / "applications", UserDataFolder() / "desktop-directories",
            UserConfigFolder() / "menus" / "applications-merged"};
}

ProgramManager::ProgramManager(MenuFolders folders) : FFolders(std::move(folders)) {}

fs::path ProgramManager::GroupFolder(const QString& group) const {
    return FFolders.applications / FileIn(GroupName(group));
}
fs::path ProgramManager::DirectoryFile(const QString& group) const {
    return FFolders.directories / FileIn(GroupName(group) + ".directory");
}
fs::path ProgramManager::MenuFile(const QString& group) const {
    return FFolders.mergedMenus / FileIn(GroupName(group) + ".menu");
}
// Unlike the paths above, this one is relative, because the ReplaceFile functions take the root
// and the path below it separately.
fs::path ProgramManager::ItemFile(const QString& name) const {
    return FileIn(GroupName(FCurrentGroup)) / FileIn(FileNameOf(name) + ".desktop");
}

// The return value says whether the macro could be read; whether its commands worked is told by
// LastMacroSucceeded. A malformed macro leaves that earlier result as it was, and commands done
// before a failing one are not undone.
bool ProgramManager::ExecuteMacro(const QString& macro, bool) {
    std::optional<std::vector<DdeCommand>> commands = ParseDdeMacro(macro);
    if (!commands)
        return false;
    FLastSucceeded = true;
    for (const DdeCommand& command : *commands)
        if (!Run(command)) {
            FLastSucceeded = false;
            break;
        }
    return true;
}

// Known lets through just the five names of the table, so whatever is left at the end is
// DeleteGroup. AddItem alone gets the full list; the others use their first argument.
bool ProgramManager::Run(const DdeCommand& command) {
    const QStringList& arguments = command.arguments;
    if (command.name == u"CreateGroup")
        return CreateGroup(arguments[0]);
    if (command.name == u"ShowGroup")
        return ShowGroup(arguments[0]);
    if (command.name == u"ReplaceItem")
        return ReplaceItem(arguments[0]);
    if (command.name == u"AddItem")
        return AddItem(arguments);
    return DeleteGroup(arguments[0]);
}

// The .directory entry alone decides whether a group exists; its folder and menu file are not
// consulted.
bool ProgramManager::GroupExists(const QString& group) const {
    // A link planted in the entry's place is no group of ours.
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(DirectoryFile(group), error));
}

bool ProgramManager::CreateGroup(const QString& group) {
    if (group.trimmed().isEmpty())
        return false;
    // Set before anything is written, so a group that already exists becomes the current one as
    // well. If the writing fails, later item commands still check GroupExists.
    FCurrentGroup = group;
    if (GroupExists(group))
        return true;
    const QString name = GroupName(group);
    QString directory = QStringLiteral("[Desktop Entry]\nType=Directory\nName=%1\nIcon=folder\n")
                            .arg(EscapeValue(group));
    // The names go into the XML unescaped because GroupName and Category produce nothing but ASCII
    // letters, digits, "-", "_" and "~".
    QString menu =
        QStringLiteral("<Menu>\n  <Name>Applications</Name>\n  <Menu>\n    <Name>%1</Name>\n"
                       "    <Directory>%1.directory</Directory>\n"
                       "    <Include><Category>%2</Category></Include>\n  </Menu>\n</Menu>\n")
            .arg(name, Category(group));
    std::error_code error;
    fs::create_directories(FFolders.applications, error);
    return MakeFolderBelow(FFolders.applications, FileIn(name)) &&
           WriteText(FFolders.directories, FileIn(name + ".directory"), directory) &&
           WriteText(FFolders.mergedMenus, FileIn(name + ".menu"), menu);
}

// A failed call leaves the current group unchanged.
bool ProgramManager::ShowGroup(const QString& group) {
    if (!GroupExists(group))
        return false;
    FCurrentGroup = group;
    return true;
}

// Removes the item's file so that a following AddItem can write it anew. An item that is not there
// counts as success; having no current group does not.
bool ProgramManager::ReplaceItem(const QString& name) {
    if (FCurrentGroup.isEmpty() || !GroupExists(FCurrentGroup))
        return false;
    // The item file itself goes; a link planted for the group folder holds
    // none of our items, and is replaced when the next item is written.
    const fs::path item = ItemFile(name);
    std::error_code error;
    if (!NoLinkBelow(FFolders.applications, item.parent_path()) ||
        !fs::exists(fs::symlink_status(FFolders.applications / item, error)))
        return true;
    return DeleteFileBelow(FFolders.applications, item);
}

bool ProgramManager::AddItem(const QStringList& arguments) {
    // arguments[0] is the command line, 1 the shown name and 6 the working folder; the other
    // positions are not used.
    if (FCurrentGroup.isEmpty() || !GroupExists(FCurrentGroup) || arguments[0].isEmpty())
        return false;
    ParsedCommand command = ParseCommandLine(arguments[0].toStdString());
    fs::path program(command.program);
    // value() gives an empty string when the list is shorter. The name then comes from the
    // program: "/opt/app/tool.sh" is shown as "tool".
    QString name = arguments.value(1);
    if (name.isEmpty())
        name = QString::fromStdString(program.stem().string());
    // An item needs a name to be shown by.
    if (name.isEmpty())
        return false;
    QString folder = arguments.value(6);
    if (folder.isEmpty() && program.is_absolute())
        folder = QString::fromStdString(program.parent_path().string());
    std::error_code error;
    // Folders usually carry execute permission too, hence the test for a regular file. Anything
    // not runnable is treated as a document.
    bool runnable = fs::is_regular_file(program, error) && access(program.c_str(), X_OK) == 0;
    // Two layers of escaping, in this order: ExecLine quotes for the Exec syntax, then EscapeValue
    // for the file. The argument a$b becomes "a\$b" and is stored as "a\\$b". Both texts go into
    // one arg() call, so a "%2" inside the name is not taken for a placeholder.
    QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                        .arg(EscapeValue(name), EscapeValue(ExecLine(command, runnable)));
    if (!folder.isEmpty())
        entry += "Path=" + EscapeValue(folder) + u'\n';
    entry += QStringLiteral("Icon=%1\nTerminal=false\nCategories=%2;\nX-Orvex-CommandLine=%3\n")
                 .arg(runnable ? "application-x-executable" : "text-x-generic",
                      Category(FCurrentGroup), EscapeValue(arguments[0]));
    return WriteText(FFolders.applications, ItemFile(name), entry);
}

bool ProgramManager::DeleteGroup(const QString& group) {
    if (!GroupExists(group))
        return false;
    std::error_code error;
    // The .directory entry goes after the items, so a deletion cut short in between leaves a group
    // that still exists and can be deleted again.
    fs::remove_all(GroupFolder(group), error);
    fs::remove(DirectoryFile(group), error);
    fs::remove(MenuFile(group), error);
    // Compares encoded names, since those identify a group: deleting "tools" also clears a current
    // group called "Tools".
    if (FileNameOf(FCurrentGroup) == FileNameOf(group))
        FCurrentGroup.clear();
    return true;
}

std::vector<ProgManItem> ProgramManager::Items(const QString& group) const {
    std::vector<ProgManItem> items;
    std::error_code error;
    std::vector<fs::path> files;
    // A missing group folder sets the error and gives an empty list. is_regular_file follows
    // links, so links need the separate test.
    for (fs::directory_iterator it(GroupFolder(group), error), end; !error && it != end;
         it.increment(error))
        if (it->path().extension() == ".desktop" && it->is_regular_file(error) &&
            !it->is_symlink(error))
            files.push_back(it->path());
    // Directory order is unspecified; sorting by file name gives a stable order.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        QFile in(QString::fromStdString(file.string()));
        // An unreadable file still takes a place in the list, as an item with empty fields.
        items.push_back(in.open(QIODevice::ReadOnly) ? ParseDesktopItem(in.readAll())
                                                     : ProgManItem{});
    }
    return items;
}

} // namespace platform
