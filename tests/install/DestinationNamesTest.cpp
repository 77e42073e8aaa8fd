/*
 * Pins down how a typed folder or group name is cleaned up before use, and which names are
 * refused. The refusal functions return a text for the user, and an empty string means that the
 * name is accepted.
 */
#include "DestinationNames.h"
#include "InstallEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

TEST(DestinationNamesTest, AFolderIsTakenAsTheOriginalPlatformTakesIt) {
    // Read at run time, because the "~" and relative cases resolve against them.
    const QString home = QDir::homePath();
    const QString current = QDir::currentPath();
    struct Case {
        QString typed;
        QString used;
    } cases[] = {
        {"/opt/kit", "/opt/kit"},
        {"/opt/kit ", "/opt/kit"},
        {"/opt/kit.", "/opt/kit"},
        {"/opt/kit\t", "/opt/kit"},
        {"/opt/kit . . ", "/opt/kit"},
        {"/opt/kit. /sub. ", "/opt/kit/sub"},
        {"/opt/kit/", "/opt/kit"},
        {"/opt/./x/../kit", "/opt/kit"},
        // Blanks inside a name, or in front of it, belong to it.
        {"/opt/my  kit", "/opt/my  kit"},
        {"/opt/ kit", "/opt/ kit"},
        {"/opt/a\tb", "/opt/a\tb"},
        {"/opt/k\u00E4t ", "/opt/k\u00E4t"},
        {"~/ORVEXEV", home + "/ORVEXEV"},
        {"kit ", current + "/kit"},
        {"/", "/"},
        {" ", ""},
        {"", ""},
    };
    // Dots and blanks are cut from the end of each path step, so "/opt/kit. /sub. " becomes
    // "/opt/kit/sub", while steps that are just "." or ".." are resolved.
    for (const Case& c : cases)
        EXPECT_EQ(UsedFolderName(c.typed), c.used) << c.typed.toStdString();
    EXPECT_EQ(UsedGroupName("  Kit Software\t"), "Kit Software");
}

TEST(DestinationNamesTest, NamesThatCannotBeUsedAreRefused) {
    for (const char* group : {"\\", "\\\\", " \\ \\ ", "", "Kit \"1\"", "Kit\n[Main]"})
        EXPECT_FALSE(GroupRefusal(group).isEmpty()) << group;
    // A backslash is fine between two names; the list above refuses those made of nothing else.
    for (const char* group : {"Kit Software", "Kit\\Sub", "Hilfe \u00C4", "Kit 1.0"})
        EXPECT_EQ(GroupRefusal(group), "") << group;
    for (const char* folder : {"", "/opt/a\"b", "/opt/a\nb", "/opt/a\rb"})
        EXPECT_FALSE(FolderRefusal(folder).isEmpty()) << folder;
    for (const char* folder : {"/opt/my  kit", "/opt/a\tb", "/opt/a, (b) [c]"})
        EXPECT_EQ(FolderRefusal(folder), "") << folder;
}

} // namespace
