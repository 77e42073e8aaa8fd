// The firmware loader on a scripted port: the file goes out exactly as its
// lines read, whatever ends them and whatever bytes it starts with.
#include "SerialFixture.h"

#include <QTemporaryDir>

#include <fstream>

namespace {
struct FileCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines; // as they must be sent, each then with CR
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class LoaderFile : public SerialFixture, public ::testing::WithParamInterface<FileCase> {};
} // namespace

TEST_P(LoaderFile, EveryLineIsSentAsItReads) {
    const FileCase& c = GetParam();
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/KIT7316.ALD";
    std::ofstream(path, std::ios::binary) << c.bytes;

    FakePort* p = OpenPort();
    form->EditDLfilename->setText(QString::fromStdString(path));
    form->Link->State = 6;
    form->Link->DoDownload();
    ASSERT_EQ(form->Link->State, 7);
    EXPECT_EQ(form->DownloadMemo->count(), int(c.lines.size()));
    for (int tick = 0; tick < 50 && form->Link->State == 7; ++tick)
        form->Timer1Timer();
    EXPECT_EQ(form->Link->State, 8);

    std::string expected = "\x1BL";
    for (const std::string& line : c.lines)
        expected += line + "\r";
    EXPECT_EQ(p->written, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Loader, LoaderFile,
    ::testing::Values(FileCase{"LF", "S1aa\nS1bb\n", {"S1aa", "S1bb"}},
                      FileCase{"CRLF", "S1aa\r\nS1bb\r\n", {"S1aa", "S1bb"}},
                      FileCase{"CR", "S1aa\rS1bb\rS9cc\r", {"S1aa", "S1bb", "S9cc"}},
                      FileCase{"Mixed", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
                      FileCase{"EmptyLines", "a\n\n\r\r\nb\n", {"a", "", "", "", "b"}},
                      FileCase{
                          "Utf8Mark", "\xEF\xBB\xBFS0aa\r\nS9bb\r\n", {"\xEF\xBB\xBFS0aa", "S9bb"}},
                      FileCase{"Utf16Mark", "\xFF\xFES0aa\r\nS9bb\r\n", {"\xFF\xFES0aa", "S9bb"}},
                      FileCase{"Empty", "", {}}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });
