// Test entry for the program's tests: one application object for every test,
// and settings kept in a folder of the run's own, never the user's.
#include "WidgetApplication.h"

#include <QSettings>
#include <QTemporaryDir>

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
    if (!settings.isValid())
        return 1;
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (auto scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
