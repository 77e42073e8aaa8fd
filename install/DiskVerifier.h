// "Verify Files": checks that every file of the distribution folder is there,
// with the size and checksum that the install database expects.
#pragma once
#include "InstallDatabase.h"

#include <QString>

#include <filesystem>
#include <functional>

class DiskVerifier {
public:
    using StatusReport = std::function<void(const QString&)>;

    DiskVerifier(const InstallDatabase& database, std::filesystem::path sourceFolder,
                 StatusReport report)
        : FDatabase(database), FSourceFolder(std::move(sourceFolder)), FReport(std::move(report)) {}

    // Stops at the first failing file; its error goes to errorText.
    bool Verify(QString& errorText);

private:
    // The failure's reason, or an empty text when the file passed.
    QString VerifyFile(const QString& fileName, QString& errorText);

    const InstallDatabase& FDatabase;
    std::filesystem::path FSourceFolder;
    StatusReport FReport;
};
