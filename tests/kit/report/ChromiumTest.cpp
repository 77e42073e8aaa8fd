// The report page in a real browser: it prints to PDF and renders on screen
// with no console message and no request outside its own file. The controls
// prove that both detectors see what they look for.
#include "HeadlessChromium.h"
#include "ReportFixture.h"
#include "ReportPage.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class ChromiumTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(chromium::Executable().empty())
            << "chromium is not installed; scripts/setup installs it "
               "(apt-get install --no-install-recommends chromium)";
        ASSERT_TRUE(Dir.isValid());
        Root = Dir.path().toStdString();
    }

    fs::path Write(const std::string& name, const std::string& text) const {
        const fs::path path = Root / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    QTemporaryDir Dir;
    fs::path Root;
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

void ExpectCleanRun(const chromium::PageRun& run) {
    ASSERT_TRUE(run.Error.empty()) << run.Error;
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(run.Console.empty()) << "console messages:" << Joined(run.Console);
    for (const std::string& url : run.PageRequests)
        EXPECT_TRUE(url.rfind("file:", 0) == 0 || url.rfind("data:", 0) == 0) << url;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t PdfPages(const std::string& pdf) {
    std::size_t pages = 0;
    for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos;
         at = pdf.find("/Type /Page", at + 1))
        if (pdf.compare(at, 12, "/Type /Pages") != 0)
            ++pages;
    return pages;
}

TEST_F(ChromiumTest, ReportPrintsAndRendersWithoutConsoleMessagesOrRequests) {
    const report::ReportModel model = fixture::TwoChannelReport();
    const fs::path page = Write("report.html", report::ReportHtml(model));
    const fs::path pdf = Root / "report.pdf";
    const fs::path png = Root / "report.png";
    chromium::PageOpening printing(page, Root / "print", {"--print-to-pdf=" + pdf.string()});
    chromium::PageOpening showing(page, Root / "show",
                                  {"--screenshot=" + png.string(), "--window-size=1100,1600"});
    const chromium::PageRun printed = printing.Wait();
    const chromium::PageRun shown = showing.Wait();
    {
        SCOPED_TRACE("printing");
        ExpectCleanRun(printed);
    }
    {
        SCOPED_TRACE("showing");
        ExpectCleanRun(shown);
    }

    const std::string document = ReadFile(pdf);
    ASSERT_EQ(document.rfind("%PDF", 0), 0u) << "no PDF at " << pdf;
    // The title and set-up on a page of their own, and each channel from a new page.
    EXPECT_GE(PdfPages(document), model.Channels.size() + 1);

    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(png.string()))) << "no screenshot at " << png;
    ASSERT_GT(image.width(), 500);
    std::set<QRgb> colours;
    std::size_t ink = 0, sampled = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) {
            const QRgb pixel = image.pixel(x, y);
            colours.insert(pixel);
            ++sampled;
            if (qGray(pixel) < 200)
                ++ink;
        }
    EXPECT_GE(colours.size(), 16u) << "the screenshot looks blank";
    EXPECT_GT(double(ink) / double(sampled), 0.01) << "the screenshot looks blank";
}

TEST_F(ChromiumTest, DetectorsSeeAnExternalLoadAConsoleErrorAndABlockedLoad) {
    const std::string head = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"/><title>t</title>";
    const std::string policy = "<meta http-equiv=\"Content-Security-Policy\" "
                               "content=\"default-src 'none'; img-src data:\"/>";
    const std::string image = "<img src=\"http://example.invalid/x.png\"/>";
    const fs::path external =
        Write("external.html", head + "</head><body>" + image + "</body></html>");
    const fs::path console =
        Write("console.html", head + "</head><body><script>console.error("
                                     "'report-test-error')</script></body></html>");
    const fs::path blocked =
        Write("blocked.html", head + policy + "</head><body>" + image + "</body></html>");
    chromium::PageOpening openExternal(external, Root / "external", {"--dump-dom"});
    chromium::PageOpening openConsole(console, Root / "console", {"--dump-dom"});
    chromium::PageOpening openBlocked(blocked, Root / "blocked", {"--dump-dom"});
    const chromium::PageRun ranExternal = openExternal.Wait();
    const chromium::PageRun ranConsole = openConsole.Wait();
    const chromium::PageRun ranBlocked = openBlocked.Wait();
    for (const auto* run : {&ranExternal, &ranConsole, &ranBlocked}) {
        ASSERT_TRUE(run->Error.empty()) << run->Error;
        ASSERT_TRUE(run->Finished);
    }

    EXPECT_NE(std::find(ranExternal.PageRequests.begin(), ranExternal.PageRequests.end(),
                        "http://example.invalid/x.png"),
              ranExternal.PageRequests.end())
        << "requests seen:" << Joined(ranExternal.PageRequests);
    EXPECT_TRUE(ranConsole.PageRequests.empty()) << Joined(ranConsole.PageRequests);

    ASSERT_EQ(ranConsole.Console.size(), 1u) << Joined(ranConsole.Console);
    EXPECT_NE(ranConsole.Console[0].find("report-test-error"), std::string::npos);

    // The policy stops the load before it reaches the network and says so on the console.
    EXPECT_TRUE(ranBlocked.PageRequests.empty()) << Joined(ranBlocked.PageRequests);
    ASSERT_FALSE(ranBlocked.Console.empty());
    EXPECT_NE(ranBlocked.Console[0].find("Content Security Policy"), std::string::npos)
        << Joined(ranBlocked.Console);
}

} // namespace
