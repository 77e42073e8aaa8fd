/*
 * Keeps one folder per dialog title in the application's QSettings: stored after a choice, checked
 * on reading, and merged into a request before its dialog opens.
 */
#include "DialogFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace platform {

namespace {
// Hex digits also keep a slash in the title from being taken as a settings group: "A/B" becomes
// 412f42.
QString Key(const QString& title) {
    // A title may hold characters that a settings key cannot.
    return "FileDialogs/" + QString::fromLatin1(title.toUtf8().toHex());
}
} // namespace

QString LastDialogFolder(const QString& title) {
    const QString folder = QSettings().value(Key(title)).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QString();
    return folder;
}

void RememberDialogFolder(const QString& title, const QString& chosenFile) {
    const QString folder = QFileInfo(chosenFile).absolutePath();
    if (!folder.isEmpty())
        QSettings().setValue(Key(title), folder);
}

FileDialogRequest WithRememberedFolder(FileDialogRequest request) {
    const QString folder = LastDialogFolder(request.title);
    // With /data remembered, "x.txt" becomes "/data/x.txt", while "sub/x.txt" stays as it is.
    if (!folder.isEmpty() && !request.initialFile.contains('/'))
        request.initialFile = QDir(folder).filePath(request.initialFile);
    return request;
}

} // namespace platform
