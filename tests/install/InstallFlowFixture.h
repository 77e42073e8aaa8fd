// A distribution folder like the one the build makes, with its own database,
// installed through the window into a folder of the test's choosing and
// removed again through the command line the system was given.
#pragma once
#include "InstallEnvironment.h"
#include "Registry.h"

#include <gtest/gtest.h>

QString Text(const fs::path& path);
// A value of the registry, or "<no key>".
QString ReadValue(platform::RootKey root, const QString& key, const QString& name);
QString UninstallKeyOf(const QString& group);

class InstallFlowFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The distribution's UNINST.INI, its Main section holding `group`.
    std::string Database() const;
    // Installs into the folder as typed, with the group as typed when given;
    // the window's folder and group as shown at the end land in shownFolder
    // and shownGroup.
    void Install(const QString& folder, const QString& typedGroup = QString());
    void Install(const fs::path& folder, const QString& typedGroup = QString()) {
        Install(Text(folder), typedGroup);
    }
    // Runs the command line registered for removing the installation of
    // `group`, which must have gone into `chosen`.
    void RunRegisteredUninstaller();

    InstallEnvironment env;
    fs::path dist, defaultFolder, chosen;
    QString group = "Kit Software";
    std::string extraFiles;
    std::string extraTemplates;
    std::string postLaunch = "RUN1=readme.txt\nWAIT1=setup --quiet\n";
    QString shownFolder, shownGroup;
};

// The lines in which two databases differ, besides the Main section's Path
// and Group lines; empty when they are the same byte for byte otherwise.
std::string DifferencesBesidesPathAndGroup(const std::string& one, const std::string& other);
