/*
 * Shows message, file and colour dialogs in the Win32 style on top of Qt widgets. Each entry point
 * first looks for an installed answerer and, if there is one, returns its reply without opening a
 * window; otherwise it runs the modal Qt dialog over the active window. File dialogs start in the
 * folder remembered for their title and store the new one after a choice. Message boxes are also
 * recorded in a list, whichever way they are answered.
 */
#include "MessageBox.h"

#include "Application.h"
#include "DialogFolders.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

namespace platform {

namespace {
// Shared by the whole process; an empty one means that the real dialog is shown.
MessageBoxAnswerer messageAnswerer;
FileAnswerer openAnswerer;
FileAnswerer saveAnswerer;
ColorAnswerer colorAnswerer;
TypedFileAnswerer typedSaveAnswerer;

// The first pattern's extension of a filter such as "Comma-Spaced Values (*.CSV)".
QString filterExtension(const QString& filter) {
    // The extension must be followed by a blank or the closing bracket, so "(*.TXT *.LOG)" gives
    // TXT, while "(*.*)" does not match and gives an empty string.
    const QRegularExpressionMatch match =
        QRegularExpression(R"(\(\*\.([A-Za-z0-9]+)[ )])").match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

std::optional<FileDialogChoice> showSaveDialog(const FileDialogRequest& request) {
    QFileDialog dialog(QApplication::activeWindow(), request.title,
                       WithRememberedFolder(request).initialFile, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(request.defaultExtension);
    if (!request.selectedFilter.isEmpty())
        dialog.selectNameFilter(request.selectedFilter);
    // Choosing a file type makes its extension the one added to a bare name.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        const QString extension = filterExtension(filter);
        // A type without a usable extension, such as "(*.*)", goes back to the request's default.
        // Capturing by reference works because the dialog runs and ends within this function.
        dialog.setDefaultSuffix(extension.isEmpty() ? request.defaultExtension : extension);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // Reached only on acceptance, so a cancelled dialog leaves the remembered folder alone.
    RememberDialogFolder(request.title, dialog.selectedFiles().first());
    return FileDialogChoice{dialog.selectedFiles().first(), dialog.selectedNameFilter()};
}

int showQtMessageBox(const MessageBoxCall& call) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(call.caption);
    box.setText(call.text);
    // The icon is a number held in bits 4 to 7, not a set of separate flags, so the field is
    // masked out and compared whole.
    switch (call.flags & 0xF0) {
    case MB_ICONSTOP:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    // The button set is likewise a number, in the low four bits; values not handled here get a
    // lone OK button.
    switch (call.flags & 0x0F) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        if (call.flags & MB_DEFBUTTON2)
            box.setDefaultButton(QMessageBox::Cancel);
        break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDCANCEL;
    }
}
} // namespace

// Hands out the list itself, so a caller can inspect it and also empty it; nothing here trims it.
std::vector<MessageBoxCall>& ShownMessageBoxes() {
    static std::vector<MessageBoxCall> shown;
    return shown;
}

int MessageBox(const QString& text, const QString& caption, unsigned flags) {
    MessageBoxCall call{text, caption.isEmpty() ? ApplicationTitle() : caption, flags};
    // Recorded before the box is answered, so an answerer already finds its own call at the end of
    // the list. It is passed the local copy, which stays valid even if a nested message box makes
    // the vector grow.
    ShownMessageBoxes().push_back(call);
    return messageAnswerer ? messageAnswerer(call) : showQtMessageBox(call);
}

std::optional<QString> GetOpenFileName(const FileDialogRequest& request) {
    // The answerer gets the request as the caller made it, without the remembered folder, and its
    // answer is not remembered either.
    if (openAnswerer)
        return openAnswerer(request);
    QFileDialog dialog(QApplication::activeWindow(), request.title,
                       WithRememberedFolder(request).initialFile, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!request.selectedFilter.isEmpty())
        dialog.selectNameFilter(request.selectedFilter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    RememberDialogFolder(request.title, dialog.selectedFiles().first());
    return dialog.selectedFiles().first();
}

std::optional<QString> GetSaveFileName(const FileDialogRequest& request) {
    if (saveAnswerer)
        return saveAnswerer(request);
    // Shares the dialog with GetSaveFileNameAndType and drops the chosen type.
    if (auto choice = showSaveDialog(request))
        return choice->file;
    return std::nullopt;
}

std::optional<FileDialogChoice> GetSaveFileNameAndType(const FileDialogRequest& request) {
    if (typedSaveAnswerer)
        return typedSaveAnswerer(request);
    // A plain save answerer serves here too when no typed one is installed; having no type to
    // report, it is given the filter the request preselected.
    if (saveAnswerer) {
        if (auto file = saveAnswerer(request))
            return FileDialogChoice{*file, request.selectedFilter};
        return std::nullopt;
    }
    return showSaveDialog(request);
}

std::optional<QColor> GetColor(const QColor& initial) {
    if (colorAnswerer)
        return colorAnswerer(initial);
    QColor color = QColorDialog::getColor(initial, QApplication::activeWindow());
    // Qt reports a cancelled colour dialog as an invalid colour.
    if (!color.isValid())
        return std::nullopt;
    return color;
}

// Returns the previous answerer, as the setters below do, so that a caller can put it back
// afterwards; passing an empty one brings the real dialog back.
MessageBoxAnswerer SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    return std::exchange(messageAnswerer, std::move(answerer));
}
FileAnswerer SetOpenFileAnswerer(FileAnswerer answerer) {
    return std::exchange(openAnswerer, std::move(answerer));
}
FileAnswerer SetSaveFileAnswerer(FileAnswerer answerer) {
    return std::exchange(saveAnswerer, std::move(answerer));
}
ColorAnswerer SetColorAnswerer(ColorAnswerer answerer) {
    return std::exchange(colorAnswerer, std::move(answerer));
}
TypedFileAnswerer SetSaveFileTypeAnswerer(TypedFileAnswerer answerer) {
    return std::exchange(typedSaveAnswerer, std::move(answerer));
}

} // namespace platform
