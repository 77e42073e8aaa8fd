// What the link and its window tests share of the module kinds: each kind
// with the firmware file name it wants, its rates and the fastest of them,
// and copies of the shipped firmware under those names.
#pragma once
#include "BenchOptions.h"
#include "SerialLink.h"
#include "TextLines.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

struct KindCase {
    sim::ModuleKind kind;
    const char* file;
    uint8_t moduleKind;
    uint32_t fastest;
    QStringList bauds;
};

inline void PrintTo(const KindCase& c, std::ostream* os) {
    *os << sim::KindName(c.kind);
}

// Every kind, for a parameterised test.
inline auto EveryModuleKind() {
    const QStringList slow = {"1200", "2400", "4800", "9600"};
    const QStringList fast = {"1200", "4800", "9600", "19200", "115200"};
    return ::testing::Values(
        KindCase{sim::ModuleKind::Alder, "KIT7316.ALD", KindAlder, 9600, slow},
        KindCase{sim::ModuleKind::Birch, "KIT7316.BIR", KindBirch, 9600, slow},
        KindCase{sim::ModuleKind::Cedar, "KIT7316.CED", KindCedar, 115200, fast},
        KindCase{sim::ModuleKind::CedarWide, "KIT7316.CDW", KindCedarWide, 115200, fast});
}

// A test's name for the kind ("CedarWide").
inline std::string KindTestName(const ::testing::TestParamInfo<KindCase>& info) {
    std::string name = sim::KindName(info.param.kind);
    std::erase(name, '-');
    return name;
}

// The shipped firmware file under other names, in a temporary folder.
class FirmwareCopies {
public:
    QString FirmwareFile(const QString& name) {
        auto target = std::filesystem::path(folder.path().toStdString()) / name.toStdString();
        std::filesystem::copy_file(std::filesystem::path(FIRMWARE_DIR) / "KIT7316.ALD", target,
                                   std::filesystem::copy_options::overwrite_existing);
        return QString::fromStdString(target.string());
    }
    static int FirmwareLines() {
        auto lines = platform::ReadLines(std::filesystem::path(FIRMWARE_DIR) / "KIT7316.ALD");
        return lines ? int(lines->size()) : -1;
    }

    QTemporaryDir folder;
};
