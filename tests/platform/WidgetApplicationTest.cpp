// The application object: the title that windows show, and exceptions that
// escape an event handler shown in the standard dialog while the program goes on.
#include "Application.h"
#include "MessageBox.h"
#include "WidgetApplication.h"

#include <QGuiApplication>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The list of shown boxes and the answerer outlive a single test, so the list is emptied first and
// the earlier answerer is put back at the end.
struct AnsweredBoxes : ::testing::Test {
    AnsweredBoxes() {
        platform::ShownMessageBoxes().clear();
        previous = platform::SetMessageBoxAnswerer([](const auto&) { return platform::IDOK; });
    }
    ~AnsweredBoxes() override { platform::SetMessageBoxAnswerer(previous); }
    platform::MessageBoxAnswerer previous;
};

TEST(ApplicationTitle, IsTheNameWindowsShow) {
    platform::SetApplicationTitle("Install a Orvex Evaluation Kit");
    EXPECT_EQ(platform::ApplicationTitle(), "Install a Orvex Evaluation Kit");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Install a Orvex Evaluation Kit");
}

TEST_F(AnsweredBoxes, AnExceptionFromAHandlerIsShownAndEventsGoOn) {
    platform::SetApplicationTitle("QDC7316 Evaluation Kit");
    QObject receiver;
    bool later = false;
    // Both timers are due at once and the throwing one is queued first, so the second shows
    // whether events still run after the exception.
    QTimer::singleShot(0, &receiver, [] { throw std::runtime_error("Port is gone"); });
    QTimer::singleShot(0, &receiver, [&] { later = true; });
    // A second pass gives the later timer its turn should the exception cut the first pass short.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    const platform::MessageBoxCall& box = platform::ShownMessageBoxes()[0];
    EXPECT_EQ(box.text, "Port is gone");
    EXPECT_EQ(box.caption, "QDC7316 Evaluation Kit");
    EXPECT_EQ(box.flags, platform::MB_OK | platform::MB_ICONSTOP);
    EXPECT_TRUE(later);
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the application object is built, so the variable must be
    // set before; a value already given wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::WidgetApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
