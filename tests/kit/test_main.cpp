// Test entry for the program's tests: one application object for every test,
// and settings kept in a folder of the run's own, never the user's.
#include "SettingsFolder.h"
#include "WidgetApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
#ifdef TEST_SCALE_FACTOR
    // A screen of its own at a scale of its own, whatever the caller's.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TEST_SCREEN_CONFIG);
    qputenv("QT_SCALE_FACTOR", TEST_SCALE_FACTOR);
#else
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
#endif
    platform::WidgetApplication application(argc, argv);
    QTemporaryDir settings;
    if (!KeepSettingsIn(settings))
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
