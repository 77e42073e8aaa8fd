// What --capture tells while it connects: the phase, and during the firmware
// load the line and the time left, as a progress line that a terminal updates
// in place.
#include "CaptureFixture.h"

#include <algorithm>
#include <regex>

namespace {

class CaptureProgress : public CaptureFixture {};

TEST_F(CaptureProgress, ConnectingTellsEachPhaseAndTheLoadsLineAndTimeLeft) {
    // The standard load on a simulated Alder: half a minute of (virtual) time.
    CaptureRequest request;
    request.Simulate = "alder";
    request.Channel = 2;
    request.Samples = 16;
    request.Out = Path("capture.txt");
    std::vector<std::string> progress;
    const CaptureOutcome outcome =
        RunCaptureCommand(request, [&](const std::string& line, bool replace) {
            if (line.starts_with("connecting: ")) {
                EXPECT_TRUE(replace) << line;
                progress.push_back(line.substr(12));
            }
        });
    ASSERT_EQ(outcome.Status, CaptureDone);

    const std::regex loadLine(
        R"(loading the firmware, line (\d+) of 99, (\d+ s|\d+ min \d\d s) left)");
    std::vector<std::string> phases;
    std::vector<int> loadLines;
    for (const std::string& text : progress) {
        std::smatch match;
        if (std::regex_match(text, match, loadLine)) {
            loadLines.push_back(std::stoi(match[1]));
            continue;
        }
        phases.push_back(text);
    }
    EXPECT_EQ(phases, (std::vector<std::string>{
                          "opening the port", "waiting for the module's beacon",
                          "reading the module's banner", "changing the baud rate to 9600",
                          "loading the firmware", "starting the firmware"}));
    // The first line at once, then at most one a second of a load of about 30 s.
    ASSERT_GE(loadLines.size(), 10u);
    EXPECT_LE(loadLines.size(), 40u);
    EXPECT_EQ(loadLines.front(), 1);
    EXPECT_TRUE(std::is_sorted(loadLines.begin(), loadLines.end()));
    EXPECT_GT(loadLines.back(), 90);
}

} // namespace
