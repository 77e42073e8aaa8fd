// Build tool: writes a distribution folder's UNINST.INI from its template,
// with the size and checksum of every listed file as they lie in the folder.
#include "FileChecksum.h"
#include "InstallDatabase.h"

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

// The template is copied first and only the copy is opened as the database, so the template itself
// stays unchanged. The exit status is 2 for wrong arguments and 1 for a failure while working. A
// run that stops at a bad file leaves an output with the entries written so far.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: uninstini <template> <distribution folder>\n";
        return 2;
    }
    const fs::path folder = argv[2];
    const fs::path output = folder / "UNINST.INI";
    std::error_code error;
    fs::copy_file(argv[1], output, fs::copy_options::overwrite_existing, error);
    if (error) {
        std::cerr << "uninstini: cannot write " << output << ": " << error.message() << '\n';
        return 1;
    }
    InstallDatabase database(output);
    for (const FileEntry& entry : database.FilesToVerify()) {
        const fs::path file = folder / entry.fileName.toStdString();
        uint32_t checksum = FileChecksum(file);
        // A checksum of 0 stands for a missing or unreadable file or a folder, so one listed name
        // without a readable file ends the build.
        if (!IsSafeFileName(entry.fileName) || checksum == 0) {
            std::cerr << "uninstini: cannot read " << file << '\n';
            return 1;
        }
        const QString size = QString::number(fs::file_size(file, error));
        if (!database.Ini().WriteString("Size", entry.fileName, size) ||
            !database.Ini().WriteString("Checksum", entry.fileName, QString::number(checksum))) {
            std::cerr << "uninstini: cannot write " << output << '\n';
            return 1;
        }
    }
    return 0;
}
