// The installer's tests run with an application object, as the window needs one.
#include "Application.h"
#include "WidgetApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Test discovery runs us outside ctest's environment too.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::WidgetApplication application(argc, argv);
    platform::SetApplicationTitle("Install a Orvex Evaluation Kit");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
