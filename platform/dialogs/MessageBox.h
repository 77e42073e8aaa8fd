// Message boxes and the standard dialogs behind one seam each, so tests can
// answer them and read what was shown.
#pragma once
#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace platform {

// Win32-style flags and answers.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct MessageBoxCall {
    QString text;
    QString caption;
    unsigned flags = 0;
};

// Shows a modal message box; an empty caption takes the application title.
int MessageBox(const QString& text, const QString& caption = QString(), unsigned flags = MB_OK);

struct FileDialogRequest {
    QString title;
    QString filter;
    QString selectedFilter;
    QString initialFile;
    QString defaultExtension;
    bool mustExist = false;
};

// Returns the chosen file, or nothing when the user cancels.
std::optional<QString> GetOpenFileName(const FileDialogRequest& request);
std::optional<QString> GetSaveFileName(const FileDialogRequest& request);
std::optional<QColor> GetColor(const QColor& initial);

// A file chosen in a save dialog and the file type (one of the request's filters) chosen with it.
struct FileDialogChoice {
    QString file;
    QString filter;
};
std::optional<FileDialogChoice> GetSaveFileNameAndType(const FileDialogRequest& request);

// Test seams: replace the user. Each returns the previous handler.
using MessageBoxAnswerer = std::function<int(const MessageBoxCall&)>;
using FileAnswerer = std::function<std::optional<QString>(const FileDialogRequest&)>;
using ColorAnswerer = std::function<std::optional<QColor>(const QColor&)>;
MessageBoxAnswerer SetMessageBoxAnswerer(MessageBoxAnswerer answerer);
FileAnswerer SetOpenFileAnswerer(FileAnswerer answerer);
FileAnswerer SetSaveFileAnswerer(FileAnswerer answerer);
ColorAnswerer SetColorAnswerer(ColorAnswerer answerer);
// Answers GetSaveFileNameAndType; without it the save answerer's file comes with
// the request's selected filter.
using TypedFileAnswerer = std::function<std::optional<FileDialogChoice>(const FileDialogRequest&)>;
TypedFileAnswerer SetSaveFileTypeAnswerer(TypedFileAnswerer answerer);

// Every message box shown since the last clear, answered or not.
std::vector<MessageBoxCall>& ShownMessageBoxes();

} // namespace platform
