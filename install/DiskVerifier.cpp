/*
 * Checks the files listed in the install database against the source folder, one after another,
 * and reports each step as status text. For each file the name is judged first, then presence and
 * size, then the checksum. A check without an entry in the database is skipped. The verifier only
 * refers to the database, which must outlive it.
 */
#include "DiskVerifier.h"

#include "FileChecksum.h"

#include <fstream>

namespace fs = std::filesystem;

bool DiskVerifier::Verify(QString& errorText) {
    FReport("Reading list of files from UNINST.INI file...");
    for (const FileEntry& entry : FDatabase.FilesToVerify()) {
        const QString& name = entry.fileName;
        // The installer itself is on the disk whatever its checksum.
        if (name == u"INSTALL.EXE")
            continue;
        // An empty reason means the file passed. The reason goes into the status line, while
        // errorText holds the full message for the caller and stays untouched when everything
        // passes.
        QString reason = VerifyFile(name, errorText);
        if (!reason.isEmpty()) {
            FReport(QString("Verification Failed! %1 %2").arg(reason, name));
            return false;
        }
    }
    FReport("Successfully verified all installation files.");
    return true;
}

QString DiskVerifier::VerifyFile(const QString& name, QString& errorText) {
    // This comes before any path is built, so an unsafe name never reaches the disk.
    if (!IsSafeFileName(name)) {
        errorText = QString("Error: unsafe file name %1").arg(name);
        return "unsafe file name";
    }
    QString reason;
    FReport(QString("Verifying file %1...").arg(name));
    const fs::path path = RealFileName(FSourceFolder / name.toStdString());
    std::error_code error;
    // Opening the file as well catches one that exists but cannot be read.
    if (!fs::is_regular_file(path, error) || !std::ifstream(path)) {
        errorText = QString("Error: missing file %1").arg(name);
        reason = "missing file";
    } else if (std::optional<QString> expected = FDatabase.ExpectedSize(name)) {
        FReport(QString("Verifying size of file %1...").arg(name));
        // An expected size that is no number converts to 0 and so matches only an empty file.
        std::uintmax_t size = fs::file_size(path, error);
        if (error) {
            errorText = QString("Error: can't get size of file %1").arg(name);
            reason = "can't get size of file";
        } else if (size == expected->toULongLong()) {
            FReport(QString("Verifying size of file %1... %2 bytes").arg(name).arg(size));
        } else {
            errorText = QString("Error: wrong size file %1").arg(name);
            reason = "wrong size file";
        }
    }
    // The contents are checked even after a failure above.
    if (std::optional<QString> expected = FDatabase.ExpectedChecksum(name)) {
        FReport(QString("Verifying contents of file %1...").arg(name));
        uint32_t checksum = FileChecksum(path);
        // A failure here replaces an earlier one: a missing file that has a checksum entry ends up
        // as "can't read file".
        if (checksum == 0) {
            errorText = QString("Error: can't read file %1").arg(name);
            reason = "can't read file";
        } else if (QString::number(checksum) != *expected) {
            // The comparison uses the unsigned decimal text, but the message shows the signed
            // value: a byte sum of 100 gives 4294967195, shown as -101.
            errorText = QString("Error: file %1 is corrupt; checksum %2")
                            .arg(name)
                            .arg(static_cast<int32_t>(checksum));
            reason = "corrupt file";
        } else {
            FReport(QString("Verifying contents of file %1... good").arg(name));
        }
    }
    return reason;
}
