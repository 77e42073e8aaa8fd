// The report page in a real browser: it prints to PDF and renders on screen
// with no console message and no request outside its own file. The controls
// prove that both detectors see what they look for.
#include "HeadlessChromium.h"
#include "ReportFigures.h"
#include "ReportFixture.h"
#include "ReportPage.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Gives a test a temporary folder for its pages and the browser's output, deleted with the
// fixture. A failed ASSERT in SetUp keeps the test body from running, so a machine without the
// browser gets the install hint instead of a string of later failures.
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
        // The unnamed stream is closed at the end of this statement, so the page is complete on
        // disk before a browser is pointed at it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    QTemporaryDir Dir;
    fs::path Root;
};

// Puts a line break before each entry, so the list stands indented under the failure message; an
// empty list adds nothing.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

// A failed ASSERT here leaves this function but not the test that called it, so the caller goes on
// to its own checks. Requests may be for file: or data: addresses; rfind(prefix, 0) == 0 tests
// whether the address starts with the prefix.
void ExpectCleanRun(const chromium::PageRun& run) {
    ASSERT_TRUE(run.Error.empty()) << run.Error;
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(run.Console.empty()) << "console messages:" << Joined(run.Console);
    for (const std::string& url : run.PageRequests)
        EXPECT_TRUE(url.rfind("file:", 0) == 0 || url.rfind("data:", 0) == 0) << url;
}

// A file that cannot be opened reads as empty text, so callers must check the content before
// relying on it.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts page objects in the raw bytes of the PDF. The search text also matches the start of
// "/Type /Pages", the node that groups pages, so those twelve characters are ruled out: one /Pages
// node and two /Page objects give 2. It relies on the single space between the words and on these
// objects being stored uncompressed.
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
    // Printing and showing are separate openings with a folder each, and both are created before
    // either is waited for.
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
    // Every third pixel both ways is enough: an 1100 by 1600 image gives 367 * 534 = 195978
    // samples, of which more than 1959 must be darker than grey 200.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) {
            const QRgb pixel = image.pixel(x, y);
            colours.insert(pixel);
            ++sampled;
            if (qGray(pixel) < 200)
                ++ink;
        }
    // Two checks, since either alone can be fooled: a page filled with one dark colour has plenty
    // of ink but a single colour, and a few faint tints have colours but no ink.
    EXPECT_GE(colours.size(), 16u) << "the screenshot looks blank";
    EXPECT_GT(double(ink) / double(sampled), 0.01) << "the screenshot looks blank";
}

// A channel of `runs` runs of a noisy sine as the analysis reports it, with
// the long set-up lines a real page has.
report::ReportModel PageOfRuns(int runs) {
    report::ChannelRuns in;
    in.Channel = 2;
    in.RawFile = "bench-with-a-rather-long-name-of-its-own-2026-12-18-ch2.txt";
    in.Runs = runs;
    constexpr int Samples = 2048;
    // A fixed seed and arithmetic that wraps in 32 bits give the same noise each time, so a layout
    // failure can be repeated.
    uint32_t state = 7316;
    for (int n = 0; n < runs * Samples; ++n) {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits become a value from -0.5 up to but not including 0.5. Doubled below,
        // it moves a code by at most 1, so the codes stay between 147 and 3948 and the sine is not
        // clipped.
        const double noise = double(state >> 8) / double(1u << 24) - 0.5;
        // The phase follows n through all the runs, so the sine carries on from one run into the
        // next.
        const double x = 2047.5 + 1900.0 * std::sin(2 * std::numbers::pi * 437.3 * n / 6000.0);
        in.Codes.push_back(std::round(x + 2.0 * noise));
    }
    in.Applied = report::AppliedSine{1.9, 2.048};
    report::ReportModel model;
    model.Title = report::ReportTitle;
    model.MadeLine = "Made 2026-12-18 11:30:00 UTC by qdc7316 1.0: qdc7316 --report "
                     "/home/someone/measurements/bench-with-a-rather-long-name.html "
                     "--simulate=ch2=sine:1.9:437.3:2.048,noise=1,hd2=-70,hd3=-76 --runs " +
                     std::to_string(runs);
    // The simulated inputs are one long text without a space, which cannot wrap at a word and so
    // strains the column most. AnalysisText reads the runs, so they must be filled in by now.
    model.Setup = {{"Simulated inputs", "ch1=sine:1.9:437.3:2.048,ch2=sine:2.06:437.3:2.048,"
                                        "noise=1,hd2=-70,hd3=-76,dnl=1000:0.6/3000:-1,seed=7316"},
                   {"Analysis", report::AnalysisText(in)},
                   {"Raw files", in.RawFile + ", " + in.RawFile}};
    model.Channels.push_back(report::ChannelFigures(in));
    return model;
}

// The page with a script of the test's own that measures it: the
// document's scroll width, the column, the right edge of the furthest
// element and the boxes that scroll because their content is wider.
std::string Measured(std::string page) {
    // The page's own policy could keep the added script from running, so its tag is cut out up to
    // and including the closing '>'. A page without the tag makes erase throw.
    const std::size_t policy = page.find("<meta http-equiv=\"Content-Security-Policy\"");
    page.erase(policy, page.find('>', policy) + 1 - policy);
    // Shapes inside an svg are passed over and the svg's own box is measured instead. One pixel of
    // excess is allowed for rounding before a box counts as scrolling. The results go into a pre
    // element that is added only after measuring, so it cannot affect the figures; bars in the
    // quoted text become spaces because '|' separates the fields.
    const std::string script = R"(<script>
const column = document.documentElement.clientWidth;
let right = 0, furthest = '';
const scrolling = [];
for (const e of document.body.querySelectorAll('*')) {
  if (e.closest('svg') && e.tagName !== 'svg') continue;
  const box = e.getBoundingClientRect();
  if (box.width > 0 && box.right > right) {
    right = box.right;
    furthest = e.tagName + '.' + e.className + ' "' + e.textContent.trim().slice(0, 60) + '"';
  }
  if (e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== 'visible')
    scrolling.push(e.tagName + '.' + e.className);
}
const out = document.createElement('pre');
out.id = 'measured';
out.textContent = 'measured|' + document.documentElement.scrollWidth + '|' + column + '|' +
  Math.ceil(right) + '|' + scrolling.join(' ') + '|' + furthest.replaceAll('|', ' ') + '|';
document.body.appendChild(out);
</script>
)";
    // The script sees only the elements parsed before it, so it goes last in the body. Searching
    // from the end passes over any earlier "</body>" in the text.
    page.insert(page.rfind("</body>"), script);
    return page;
}

// A4 portrait less the page's margins (13 mm either side) at the browser's
// 96 pixels to the inch. The screen's larger type and its own padding make
// this a harder test than the print, whose type is 9.5 pt.
constexpr int A4ColumnPixels = 695;

// The column is 210 - 26 = 184 mm, and 184 / 25.4 * 96 = 695.4 pixels. The window is made that
// wide, so whatever reaches beyond it would not fit on the paper either.
TEST_F(ChromiumTest, PagesOfOneToSixteenRunsFitTheA4Column) {
    const std::vector<int> counts = {1, 4, 8, 16};
    std::vector<std::unique_ptr<chromium::PageOpening>> openings;
    for (int runs : counts) {
        const std::string name = "runs" + std::to_string(runs);
        const fs::path page = Write(name + ".html", Measured(report::ReportHtml(PageOfRuns(runs))));
        // Openings are kept in the order of counts, since the second loop pairs them by index and
        // rebuilds the same folder name to find the output.
        openings.push_back(std::make_unique<chromium::PageOpening>(
            page, Root / name,
            std::vector<std::string>{"--dump-dom", "--hide-scrollbars",
                                     "--window-size=" + std::to_string(A4ColumnPixels) + ",1200"}));
    }
    for (std::size_t i = 0; i < counts.size(); ++i) {
        SCOPED_TRACE(std::to_string(counts[i]) + " runs");
        const chromium::PageRun run = openings[i]->Wait();
        ASSERT_TRUE(run.Error.empty()) << run.Error;
        const std::string dom =
            ReadFile(Root / ("runs" + std::to_string(counts[i])) / "stdout.txt");
        // The dumped page also holds the script's source, but there the word never follows a pre
        // tag, so this mark finds only the finished result.
        const std::string mark = "<pre id=\"measured\">measured|";
        const std::size_t at = dom.find(mark);
        ASSERT_NE(at, std::string::npos) << "the page was not measured";
        std::istringstream fields(dom.substr(at + mark.size()));
        std::string scrollWidth, column, right, scrolling, furthest;
        // A page that fits may read "695|695|695||DIV...": the empty fourth field means that no
        // box scrolls. Line breaks in the last field do no harm, since reading stops at '|' alone.
        std::getline(fields, scrollWidth, '|');
        std::getline(fields, column, '|');
        std::getline(fields, right, '|');
        std::getline(fields, scrolling, '|');
        std::getline(fields, furthest, '|');
        SCOPED_TRACE("reaching furthest: " + furthest);
        // If the browser gave the page another width, by a scrollbar or a minimum window size, the
        // checks below would be about the wrong column.
        ASSERT_EQ(std::stoi(column), A4ColumnPixels);
        EXPECT_LE(std::stoi(scrollWidth), A4ColumnPixels);
        // An element can stick out without widening the document, for instance inside a box that
        // hides its overflow, so the furthest edge is checked as well as the scroll width.
        EXPECT_LE(std::stoi(right), A4ColumnPixels);
        EXPECT_EQ(scrolling, "") << "content wider than its box";
    }
}

TEST_F(ChromiumTest, DetectorsSeeAnExternalLoadAConsoleErrorAndABlockedLoad) {
    const std::string head = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"/><title>t</title>";
    const std::string policy = "<meta http-equiv=\"Content-Security-Policy\" "
                               "content=\"default-src 'none'; img-src data:\"/>";
    // The .invalid ending is reserved and never resolves, so the load fails on any machine; it is
    // the attempt that must be seen.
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
    // ExpectCleanRun would not do here, since these pages are meant to make requests and console
    // messages; it is enough that the browser ran to its end.
    for (const auto* run : {&ranExternal, &ranConsole, &ranBlocked}) {
        ASSERT_TRUE(run->Error.empty()) << run->Error;
        ASSERT_TRUE(run->Finished);
    }

    EXPECT_NE(std::find(ranExternal.PageRequests.begin(), ranExternal.PageRequests.end(),
                        "http://example.invalid/x.png"),
              ranExternal.PageRequests.end())
        << "requests seen:" << Joined(ranExternal.PageRequests);
    // The page itself was loaded from a file, yet the list must be empty, so an opening's own
    // address is not expected in it.
    EXPECT_TRUE(ranConsole.PageRequests.empty()) << Joined(ranConsole.PageRequests);

    // One call to console.error must give exactly one entry; the ASSERT also guards the index
    // below.
    ASSERT_EQ(ranConsole.Console.size(), 1u) << Joined(ranConsole.Console);
    EXPECT_NE(ranConsole.Console[0].find("report-test-error"), std::string::npos);

    // The policy stops the load before it reaches the network and says so on the console.
    EXPECT_TRUE(ranBlocked.PageRequests.empty()) << Joined(ranBlocked.PageRequests);
    // The number of messages about the policy is left open; there must be one to look at, and the
    // first must name the policy.
    ASSERT_FALSE(ranBlocked.Console.empty());
    EXPECT_NE(ranBlocked.Console[0].find("Content Security Policy"), std::string::npos)
        << Joined(ranBlocked.Console);
}

} // namespace
