/*
 * Checks a registry whose keys are folders on disk. The fixture's InstallEnvironment supplies the
 * root folders through environment variables, which RegistryRootFolder turns into paths. Most
 * tests open or create a key, write values to the key that is current, and then look both through
 * a Registry and straight at the folders. The last test needs no folders: it passes a map of
 * values through FormatRegistryValues and ParseRegistryValues.
 */
#include "InstallEnvironment.h"
#include "Registry.h"

#include "Exception.h"

#include <gtest/gtest.h>

using platform::Registry;
using platform::RootKey;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    InstallEnvironment env;
};

TEST_F(RegistryTest, EachRootLivesInItsOwnFolder) {
    EXPECT_EQ(platform::RegistryRootFolder(RootKey::HKEY_LOCAL_MACHINE), env.registry / "HKLM");
    EXPECT_EQ(platform::RegistryRootFolder(RootKey::HKEY_CLASSES_ROOT), env.registry / "HKCR");
    EXPECT_EQ(platform::RegistryRootFolder(RootKey::HKEY_CURRENT_USER), env.registry / "HKCU");
    // With its own variable gone, a root falls back to a folder under ORVEX_REGISTRY that bears
    // the root's full name, not HKCR.
    qunsetenv("ORVEX_REGISTRY_HKCR");
    EXPECT_EQ(platform::RegistryRootFolder(RootKey::HKEY_CLASSES_ROOT),
              env.registry / "HKEY_CLASSES_ROOT");
    // HKLM still has its own variable and so does not move, while HKCR has neither left and drops
    // to the fixed system folder.
    qunsetenv("ORVEX_REGISTRY");
    EXPECT_EQ(platform::RegistryRootFolder(RootKey::HKEY_LOCAL_MACHINE), env.registry / "HKLM");
    EXPECT_EQ(platform::RegistryRootFolder(RootKey::HKEY_CLASSES_ROOT),
              fs::path("/var/lib/orvex/registry/HKEY_CLASSES_ROOT"));
}

TEST_F(RegistryTest, StoresStringValuesUnderKeysThatIgnoreCase) {
    Registry writer(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(writer.OpenKey("\\Software\\Orvex\\Kit Software", true));
    writer.WriteString("DisplayName", "Kit Software");
    writer.WriteString("", "default value");
    writer.WriteString("Odd=Name", "line one\nline two \\ end");
    // Names match without regard to case, so this replaces DisplayName and leaves three values,
    // not four.
    writer.WriteString("displayname", "Renamed");
    writer.CloseKey();

    Registry reader(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reader.OpenKeyReadOnly("SOFTWARE\\orvex\\KIT SOFTWARE"));
    EXPECT_EQ(reader.ReadString("DISPLAYNAME"), "Renamed");
    EXPECT_EQ(reader.ReadString(""), "default value");
    EXPECT_EQ(reader.ReadString("odd=name"), "line one\nline two \\ end");
    EXPECT_EQ(reader.GetValueNames().size(), 3);
    // The folders keep the spelling used when the key was created, not that of the later open.
    EXPECT_TRUE(fs::is_directory(env.registry / "HKLM" / "Software" / "Orvex" / "Kit Software"));
    EXPECT_FALSE(Registry(RootKey::HKEY_CURRENT_USER).KeyExists("\\Software\\Orvex"));
}

TEST_F(RegistryTest, KeyNamesStayInsideTheirRoot) {
    Registry registry(RootKey::HKEY_CLASSES_ROOT);
    EXPECT_FALSE(registry.OpenKey("\\..\\HKLM\\Evil", true));
    EXPECT_FALSE(registry.OpenKey("a\\.\\b", true));
    // A slash belongs to the name and does not split the key, so it is stored as %2F; a percent
    // sign becomes %25 so that it cannot be mistaken for such an escape.
    ASSERT_TRUE(registry.OpenKey("\\text/plain\\100%", true));
    registry.CloseKey();
    EXPECT_TRUE(fs::is_directory(env.registry / "HKCR" / "text%2Fplain" / "100%25"));
    EXPECT_FALSE(fs::exists(env.registry / "HKLM"));
    // Deleting "the root" deletes nothing.
    EXPECT_FALSE(registry.DeleteKey("\\"));
    EXPECT_TRUE(registry.KeyExists("\\TEXT/PLAIN"));
}

TEST_F(RegistryTest, DeletesAKeyWithItsSubKeys) {
    Registry registry(RootKey::HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Orvex\\Kit\\Settings", true));
    registry.WriteString("Port", "COM2");
    ASSERT_TRUE(registry.OpenKey("\\Software\\Keep", true));
    EXPECT_TRUE(registry.DeleteKey("\\software\\ORVEX"));
    EXPECT_FALSE(registry.KeyExists("\\Software\\Orvex"));
    EXPECT_TRUE(registry.KeyExists("\\Software\\Keep"));
    EXPECT_FALSE(registry.DeleteKey("\\Software\\Orvex"));
}

TEST_F(RegistryTest, ARootThatCannotBeWrittenRefusesToOpenKeys) {
    // Even the administrator cannot make folders below a plain file.
    WriteFile(env.root / "locked", "");
    env.Set("ORVEX_REGISTRY_HKLM", env.root / "locked" / "HKLM");
    Registry registry(RootKey::HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(registry.OpenKey("\\Software\\Orvex", true));
    // The failed open leaves no current key, which is why the write below throws.
    EXPECT_FALSE(registry.HasCurrentKey());
    EXPECT_THROW(registry.WriteString("x", "y"), Exception);
}

} // namespace

TEST(RegistryValuesTest, EscapedNamesAndDataReadBackAsWritten) {
    platform::RegistryValues values;
    for (const QString& name : {QString("a=b"), QString("back\\slash"), QString("Plain")})
        values[name.toUpper()] = {name, "line one\nline two\r=\\"};
    // Each of the three data strings holds a line break, so unescaped they would give at least six
    // line ends here.
    const QByteArray text = platform::FormatRegistryValues(values);
    EXPECT_EQ(text.count('\n'), 3) << text.toStdString(); // one line per value
    const platform::RegistryValues again = platform::ParseRegistryValues(text);
    ASSERT_EQ(again.size(), values.size());
    for (const auto& [upper, value] : values) {
        EXPECT_EQ(again.at(upper).name, value.name);
        EXPECT_EQ(again.at(upper).data, value.data);
    }
    // Lines without "=" are no values; a later name wins over an earlier one in another case.
    const platform::RegistryValues read = platform::ParseRegistryValues("junk\nA=1\na=2\n");
    // Both lines fall under the key A: the first stores 1, the second replaces name and data, and
    // junk adds nothing.
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read.at("A").name, "a");
    EXPECT_EQ(read.at("A").data, "2");
}
