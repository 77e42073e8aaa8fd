// The install database UNINST.INI read from memory, and what the installer
// takes from it: file names, expected sizes and checksums, the folder and
// group, and the registry lines.
#include "DestinationNames.h"
#include "FuzzInput.h"
#include "InstallDatabase.h"
#include "RegistryValues.h"

#include <filesystem>

namespace {

// Unsafe names are not rejected here: their size and checksum entries are still looked up and
// converted, which must merely not crash.
void CheckFileName(const InstallDatabase& database, const QString& name) {
    if (IsSafeFileName(name)) {
        const std::filesystem::path path(name.toStdString());
        // The test for ".." is needed on its own, because that path is relative and has no parent
        // part, so it would pass the other two.
        fuzz::Check(!path.has_parent_path() && !path.is_absolute() && path != "..",
                    "a safe file name stays inside its folder");
    }
    if (const std::optional<QString> size = database.ExpectedSize(name))
        (void)size->toULongLong();
    // The verifier compares checksums as decimal text, so the conversion to a number and back is
    // exercised the same way; either outcome is fine.
    if (const std::optional<QString> checksum = database.ExpectedChecksum(name))
        (void)(QString::number(uint32_t(checksum->toUInt())) == *checksum);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const InstallDatabase database(platform::IniFile("UNINST.INI", fuzz::Bytes(data, size)));
    for (const FileEntry& entry : database.FilesToVerify())
        CheckFileName(database, entry.fileName);
    for (const FileEntry& entry : database.FilesToInstall())
        CheckFileName(database, entry.fileName);
    for (const QString& name : database.ShellNewFiles())
        CheckFileName(database, name);
    // Whatever the listing of a section yields must also be found by a lookup of its name.
    for (const QString& section : {"PostLaunch", "Windows"})
        for (const platform::IniEntry& line : database.Lines(section))
            fuzz::Check(database.Ini().ValueExists(section, line.name), "a listed entry exists");

    // The folder goes through the same clean-up as typed text before it is judged, and may come
    // out empty, which the refusal has to handle.
    const QString folder = UsedFolderName(database.Path());
    (void)FolderRefusal(folder);
    (void)GroupRefusal(UsedGroupName(database.Group()));
    RootChooser chooser;
    for (const platform::IniEntry& line : database.Lines("RegKeysToInstall")) {
        const RegistryLine parsed = ParseRegistryLine(line.value);
        (void)chooser.Choose(parsed.key);
        (void)FollowChosenFolder(parsed.data, database.Path(), "/opt/orvex");
    }
    // The removal lines get a chooser of their own, so nothing from the install lines can carry
    // over. Here the whole value is passed on, without being parsed as a registry line.
    RootChooser removal;
    for (const platform::IniEntry& line : database.Lines("RegKeysToRemove"))
        (void)removal.Choose(line.value);
    return 0;
}
