// Tests keep the settings in a folder of the run's own, never the user's.
#pragma once
#include <QSettings>
#include <QTemporaryDir>

// Points every settings scope and format at the folder; false when there is none.
inline bool KeepSettingsIn(const QTemporaryDir& folder) {
    if (!folder.isValid())
        return false;
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (auto scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, folder.path());
    return true;
}
