// Test entry for the link's tests: a core application alone, no display, so
// that nothing here can lean on a widget.
#include "../SettingsFolder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir settings;
    if (!KeepSettingsIn(settings))
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
