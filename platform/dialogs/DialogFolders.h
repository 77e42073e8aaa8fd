// The folder that each file dialog (told apart by its title) last chose a file
// in, remembered between runs so the dialog opens there again.
#pragma once
#include "MessageBox.h"

#include <QString>

namespace platform {

// Empty when the dialog has not chosen a file yet or its folder is gone.
QString LastDialogFolder(const QString& title);
void RememberDialogFolder(const QString& title, const QString& chosenFile);
// The request with its initial file placed in the remembered folder, when the
// initial file names no folder of its own.
FileDialogRequest WithRememberedFolder(FileDialogRequest request);

} // namespace platform
