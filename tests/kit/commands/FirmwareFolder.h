// The kit firmware in a folder of its own made the present folder, where the
// program looks for it first, for as long as the object lives.
#pragma once
#include <QDir>
#include <QTemporaryDir>

#include <filesystem>

class FirmwareFolder {
public:
    FirmwareFolder() : FPrevious(QDir::currentPath()) {
        std::filesystem::copy_file(std::filesystem::path(FIRMWARE_DIR) / "KIT7316.ALD",
                                   std::filesystem::path(FFolder.path().toStdString()) /
                                       "KIT7316.ALD");
        QDir::setCurrent(FFolder.path());
    }
    ~FirmwareFolder() { QDir::setCurrent(FPrevious); }
    FirmwareFolder(const FirmwareFolder&) = delete;
    FirmwareFolder& operator=(const FirmwareFolder&) = delete;

private:
    QString FPrevious;
    QTemporaryDir FFolder;
};
