/*
 * Runs DiskVerifier over a small distribution folder and checks its result, its progress texts and
 * its error text. SetUp writes good files and takes their checksums; a test then spoils a file,
 * the checksum lines or the file list and calls Verify, which writes a new UNINST.INI and reads it
 * back. Since the sizes are fixed and the checksums were taken earlier, a file changed afterwards
 * no longer fits its database.
 */
#include "DiskVerifier.h"
#include "FileChecksum.h"
#include "InstallEnvironment.h"

#include <gtest/gtest.h>

namespace {

// A distribution folder whose database was made from good files.
class DiskVerifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        disk = env.root / "disk";
        // 13 bytes, and the firmware line below is 17 with its line break, as the Size section in
        // Verify states.
        WriteFile(disk / "A.EXE", "program bytes");
        WriteFile(disk / "kit7316.ald", "S00600004844521B\n");
        WriteFile(disk / "INSTALL.EXE", "whatever the installer is");
        // The installer's checksum of 1 is made up, as is its size of 1 for a 25-byte file: it
        // passes only because it is skipped. The firmware's key is in capitals although the file
        // on the disk is not.
        checksums = "A.EXE=" + std::to_string(FileChecksum(disk / "A.EXE")) +
                    "\nKIT7316.ALD=" + std::to_string(FileChecksum(disk / "kit7316.ald")) +
                    "\nINSTALL.EXE=1\n";
    }

    // extraFiles: more lines for the end of the Main section.
    bool Verify(const std::string& extraFiles = "") {
        // Written anew on each call from the current checksums, so a test must change that member
        // before it calls Verify.
        WriteFile(disk / "UNINST.INI",
                  "[Main]\nPath=/opt/kit\nGroup=Kit\nFILE1=A.EXE,Alpha,ICON\n"
                  "FILE2=KIT7316.ALD,Firmware\nFILE0=INSTALL.EXE,Installer\n" +
                      extraFiles + "[Size]\nA.EXE=13\nKIT7316.ALD=17\nINSTALL.EXE=1\n[Checksum]\n" +
                      checksums);
        InstallDatabase db(disk / "UNINST.INI");
        // Emptied so that texts holds a single run, whose last entry is the verdict.
        texts.clear();
        return DiskVerifier(db, disk, [this](const QString& text) { texts << text; })
            .Verify(errorText);
    }

    InstallEnvironment env;
    fs::path disk;
    std::string checksums;
    QStringList texts;
    QString errorText;
};

TEST_F(DiskVerifierTest, AGoodDiskPassesAndTheInstallerIsSkipped) {
    EXPECT_TRUE(Verify());
    EXPECT_EQ(texts,
              (QStringList{
                  "Reading list of files from UNINST.INI file...", "Verifying file A.EXE...",
                  "Verifying size of file A.EXE...", "Verifying size of file A.EXE... 13 bytes",
                  "Verifying contents of file A.EXE...", "Verifying contents of file A.EXE... good",
                  "Verifying file KIT7316.ALD...", "Verifying size of file KIT7316.ALD...",
                  "Verifying size of file KIT7316.ALD... 17 bytes",
                  "Verifying contents of file KIT7316.ALD...",
                  "Verifying contents of file KIT7316.ALD... good",
                  "Successfully verified all installation files."}));
    EXPECT_TRUE(errorText.isEmpty());
}

TEST_F(DiskVerifierTest, AMissingFileWithAChecksumEndsAsUnreadable) {
    fs::remove(disk / "A.EXE");
    EXPECT_FALSE(Verify());
    EXPECT_EQ(texts.last(), "Verification Failed! can't read file A.EXE");
    EXPECT_EQ(errorText, "Error: can't read file A.EXE");
    // The first bad file ends the run, so the next one is not even begun.
    EXPECT_FALSE(texts.contains("Verifying file KIT7316.ALD..."));
}

TEST_F(DiskVerifierTest, AMissingFileWithoutAChecksumIsMissing) {
    // GONE.TXT has neither a size nor a checksum line, and so gets "missing" where A.EXE above got
    // "can't read".
    EXPECT_FALSE(Verify("FILE9=GONE.TXT,Gone\n"));
    EXPECT_EQ(texts.last(), "Verification Failed! missing file GONE.TXT");
    EXPECT_EQ(errorText, "Error: missing file GONE.TXT");
}

TEST_F(DiskVerifierTest, AWrongSizeFails) {
    WriteFile(disk / "A.EXE", "program bytes!");
    // Leaves out the line for A.EXE, so that its size, 14 bytes against the 13 listed, is the only
    // thing found wrong.
    checksums = "KIT7316.ALD=" + std::to_string(FileChecksum(disk / "kit7316.ald")) + "\n";
    EXPECT_FALSE(Verify());
    EXPECT_EQ(texts.last(), "Verification Failed! wrong size file A.EXE");
    EXPECT_EQ(errorText, "Error: wrong size file A.EXE");
    EXPECT_EQ(texts.filter("KIT7316").size(), 0);
}

TEST_F(DiskVerifierTest, ContentsAreCheckedEvenAfterAWrongSize) {
    // The same 14 bytes as in the test before, but here the checksum line is still there, so the
    // contents are compared too.
    WriteFile(disk / "A.EXE", "program bytes!");
    EXPECT_FALSE(Verify());
    EXPECT_TRUE(texts.contains("Verifying size of file A.EXE..."));
    EXPECT_TRUE(texts.contains("Verifying contents of file A.EXE..."));
    // The last error found is the one kept.
    EXPECT_EQ(texts.last(), "Verification Failed! corrupt file A.EXE");
    EXPECT_TRUE(errorText.startsWith("Error: file A.EXE is corrupt; checksum -"));
}

TEST_F(DiskVerifierTest, ACorruptFileShowsItsChecksumSigned) {
    // Still 13 bytes, so the size check passes and only the checksum can fail.
    WriteFile(disk / "A.EXE", "program bytez");
    uint32_t checksum = FileChecksum(disk / "A.EXE");
    // The test needs a checksum with its top bit set: only then does the signed form differ, as
    // 0x80000000 would show as -2147483648.
    ASSERT_GT(checksum, 0x7FFFFFFFu);
    EXPECT_FALSE(Verify());
    EXPECT_EQ(texts.last(), "Verification Failed! corrupt file A.EXE");
    EXPECT_EQ(
        errorText,
        QString("Error: file A.EXE is corrupt; checksum %1").arg(static_cast<int32_t>(checksum)));
}

TEST_F(DiskVerifierTest, TheSignedFormOfTheRightChecksumNeverMatches) {
    // The file is intact; only its database entry is written signed, as 4294967295 would become
    // -1. The comparison must not treat the two as equal.
    int32_t signedSum = static_cast<int32_t>(FileChecksum(disk / "A.EXE"));
    checksums = "A.EXE=" + std::to_string(signedSum) + "\n";
    EXPECT_FALSE(Verify());
    EXPECT_EQ(errorText, QString("Error: file A.EXE is corrupt; checksum %1").arg(signedSum));
}

TEST_F(DiskVerifierTest, FindsFilesWhoseNamesDifferOnlyInCase) {
    // kit7316.ald on the disk is listed as KIT7316.ALD: it passes above; a
    // second spelling of the same name leaves neither to be the one meant.
    WriteFile(disk / "Kit7316.Ald", "S00600004844521B\n");
    // Relies on a file system that tells upper from lower case; elsewhere the write above would
    // merely replace kit7316.ald with the same contents.
    EXPECT_FALSE(Verify());
    EXPECT_EQ(texts.last(), "Verification Failed! can't read file KIT7316.ALD");
}

TEST_F(DiskVerifierTest, RefusesNamesThatReachOutsideTheDisk) {
    // The file really exists at that place, so the refusal must come from the name and not from a
    // failed read.
    WriteFile(env.root / "secret", "outside");
    EXPECT_FALSE(Verify("FILE9=../secret,Outside\n"));
    EXPECT_EQ(texts.last(), "Verification Failed! unsafe file name ../secret");
    EXPECT_EQ(errorText, "Error: unsafe file name ../secret");
    EXPECT_FALSE(texts.contains("Verifying file ../secret..."));
}

} // namespace
