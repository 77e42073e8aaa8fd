#include "ProgMan.h"

#include "CommandRunner.h"
#include "SystemFolders.h"

#include <QFile>
#include <QSaveFile>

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
constexpr CommandShape Shapes[] = {
    {"CreateGroup", 1, 3}, {"ShowGroup", 2, 3},   {"ReplaceItem", 1, 1},
    {"AddItem", 1, 10},    {"DeleteGroup", 1, 2},
};

class MacroReader {
public:
    explicit MacroReader(const QString& text) : FText(text) {}

    std::optional<std::vector<DdeCommand>> Read() {
        std::vector<DdeCommand> commands;
        SkipSpace();
        while (FPos < FText.size()) {
            DdeCommand command;
            if (!Take(u'[') || !ReadName(command.name))
                return std::nullopt;
            SkipSpace();
            if (Take(u'(') && !ReadArguments(command.arguments))
                return std::nullopt;
            if (!Take(u']') || !Known(command))
                return std::nullopt;
            commands.push_back(command);
            SkipSpace();
        }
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
    bool ReadArguments(QStringList& arguments) {
        for (;;) {
            SkipSpace();
            QString argument;
            if (Take(u'"')) {
                qsizetype end = FText.indexOf(u'"', FPos);
                if (end < 0)
                    return false;
                argument = FText.mid(FPos, end - FPos);
                FPos = end + 1;
            } else {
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
    static bool Known(DdeCommand& command) {
        for (const CommandShape& shape : Shapes)
            if (command.name.compare(QLatin1String(shape.name), Qt::CaseInsensitive) == 0) {
                command.name = QLatin1String(shape.name);
                int count = int(command.arguments.size());
                return count >= shape.least && count <= shape.most;
            }
        return false;
    }

    const QString& FText;
    qsizetype FPos = 0;
};

// File-name form of a group or item name; names that differ only in case meet.
QString Slug(const QString& name) {
    QString slug;
    for (QChar c : name.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            slug += c;
        else if (!slug.endsWith(u'-'))
            slug += u'-';
    }
    while (slug.endsWith(u'-'))
        slug.chop(1);
    while (slug.startsWith(u'-'))
        slug.remove(0, 1);
    return slug.isEmpty() ? QString::fromLatin1(name.toUtf8().toHex()) : slug;
}

QString Category(const QString& group) {
    return "X-Orvex-" + Slug(group);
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
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

QString ExecLine(const ParsedCommand& command, bool runnable) {
    // A document opens with the desktop's opener, as a double click would.
    QStringList words;
    if (!runnable)
        words << QStringLiteral("xdg-open");
    words << QuoteExecArgument(QString::fromStdString(command.program));
    for (const std::string& argument : command.arguments)
        words << QuoteExecArgument(QString::fromStdString(argument));
    return words.join(u' ');
}

bool WriteText(const fs::path& file, const QString& text) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    QSaveFile out(QString::fromStdString(file.string()));
    return out.open(QIODevice::WriteOnly) && out.write(text.toUtf8()) >= 0 && out.commit();
}

// The entries of a desktop file's main group.
std::vector<std::pair<QString, QString>> ReadDesktopEntry(const fs::path& file) {
    std::vector<std::pair<QString, QString>> entries;
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly))
        return entries;
    for (const QString& line : QString::fromUtf8(in.readAll()).split(u'\n')) {
        qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && !line.startsWith(u'#') && !line.startsWith(u'['))
            entries.emplace_back(line.left(equals).trimmed(),
                                 UnescapeValue(line.mid(equals + 1).trimmed()));
    }
    return entries;
}

} // namespace

std::optional<std::vector<DdeCommand>> ParseDdeMacro(const QString& macro) {
    return MacroReader(macro).Read();
}

MenuFolders MenuFolders::ForCurrentUser() {
    return {UserDataFolder() / "applications", UserDataFolder() / "desktop-directories",
            UserConfigFolder() / "menus" / "applications-merged"};
}

ProgramManager::ProgramManager(MenuFolders folders) : FFolders(std::move(folders)) {}

fs::path ProgramManager::GroupFolder(const QString& group) const {
    return FFolders.applications / ("orvex-" + Slug(group)).toStdString();
}
fs::path ProgramManager::DirectoryFile(const QString& group) const {
    return FFolders.directories / ("orvex-" + Slug(group) + ".directory").toStdString();
}
fs::path ProgramManager::MenuFile(const QString& group) const {
    return FFolders.mergedMenus / ("orvex-" + Slug(group) + ".menu").toStdString();
}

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

bool ProgramManager::GroupExists(const QString& group) const {
    std::error_code error;
    return fs::exists(DirectoryFile(group), error);
}

bool ProgramManager::CreateGroup(const QString& group) {
    if (group.trimmed().isEmpty())
        return false;
    FCurrentGroup = group;
    if (GroupExists(group))
        return true;
    QString slug = Slug(group);
    QString directory = QStringLiteral("[Desktop Entry]\nType=Directory\nName=%1\nIcon=folder\n")
                            .arg(EscapeValue(group));
    QString menu =
        QStringLiteral("<Menu>\n  <Name>Applications</Name>\n  <Menu>\n    <Name>orvex-%1</Name>\n"
                       "    <Directory>orvex-%1.directory</Directory>\n"
                       "    <Include><Category>%2</Category></Include>\n  </Menu>\n</Menu>\n")
            .arg(slug, Category(group));
    std::error_code error;
    fs::create_directories(GroupFolder(group), error);
    return !error && WriteText(DirectoryFile(group), directory) && WriteText(MenuFile(group), menu);
}

bool ProgramManager::ShowGroup(const QString& group) {
    if (!GroupExists(group))
        return false;
    FCurrentGroup = group;
    return true;
}

bool ProgramManager::ReplaceItem(const QString& name) {
    if (FCurrentGroup.isEmpty() || !GroupExists(FCurrentGroup))
        return false;
    std::error_code error;
    fs::remove(GroupFolder(FCurrentGroup) / (Slug(name) + ".desktop").toStdString(), error);
    return !error;
}

bool ProgramManager::AddItem(const QStringList& arguments) {
    if (FCurrentGroup.isEmpty() || !GroupExists(FCurrentGroup) || arguments[0].isEmpty())
        return false;
    ParsedCommand command = ParseCommandLine(arguments[0].toStdString());
    fs::path program(command.program);
    QString name = arguments.value(1);
    if (name.isEmpty())
        name = QString::fromStdString(program.stem().string());
    QString folder = arguments.value(6);
    if (folder.isEmpty() && program.is_absolute())
        folder = QString::fromStdString(program.parent_path().string());
    std::error_code error;
    bool runnable = fs::is_regular_file(program, error) && access(program.c_str(), X_OK) == 0;
    QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                        .arg(EscapeValue(name), EscapeValue(ExecLine(command, runnable)));
    if (!folder.isEmpty())
        entry += "Path=" + EscapeValue(folder) + u'\n';
    entry += QStringLiteral("Icon=%1\nTerminal=false\nCategories=%2;\nX-Orvex-CommandLine=%3\n")
                 .arg(runnable ? "application-x-executable" : "text-x-generic",
                      Category(FCurrentGroup), EscapeValue(arguments[0]));
    return WriteText(GroupFolder(FCurrentGroup) / (Slug(name) + ".desktop").toStdString(), entry);
}

bool ProgramManager::DeleteGroup(const QString& group) {
    if (!GroupExists(group))
        return false;
    std::error_code error;
    fs::remove_all(GroupFolder(group), error);
    fs::remove(DirectoryFile(group), error);
    fs::remove(MenuFile(group), error);
    if (Slug(FCurrentGroup) == Slug(group))
        FCurrentGroup.clear();
    return true;
}

std::vector<ProgManItem> ProgramManager::Items(const QString& group) const {
    std::vector<ProgManItem> items;
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(GroupFolder(group), error), end; !error && it != end;
         it.increment(error))
        if (it->path().extension() == ".desktop")
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        ProgManItem item;
        for (const auto& [key, value] : ReadDesktopEntry(file)) {
            if (key == u"Name")
                item.name = value;
            else if (key == u"Exec")
                item.exec = value;
            else if (key == u"Path")
                item.workingFolder = value;
            else if (key == u"X-Orvex-CommandLine")
                item.commandLine = value;
        }
        items.push_back(item);
    }
    return items;
}

} // namespace platform
