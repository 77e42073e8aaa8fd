#include "InstallEnvironment.h"

#include <fstream>
#include <sstream>

InstallEnvironment::InstallEnvironment() {
    root = FTemp.path().toStdString();
    windows = root / "Windows";
    data = root / "data";
    config = root / "config";
    registry = root / "registry";
    Set("ORVEX_WINDOWS_DIR", windows);
    Set("XDG_DATA_HOME", data);
    Set("XDG_CONFIG_HOME", config);
    Set("ORVEX_REGISTRY", registry);
    Set("ORVEX_REGISTRY_HKLM", registry / "HKLM");
    Set("ORVEX_REGISTRY_HKCU", registry / "HKCU");
    Set("ORVEX_REGISTRY_HKCR", registry / "HKCR");
    platform::ShownMessageBoxes().clear();
    FPreviousAnswerer = platform::SetMessageBoxAnswerer(
        [](const platform::MessageBoxCall&) { return platform::IDOK; });
    FPreviousRunner = platform::SetCommandRunner([this](const std::string& line, int) {
        commands.push_back(line);
        int result = commandResult(line);
        platform::SetLastError(result > 31 ? 0 : uint32_t(result));
        return result;
    });
}

InstallEnvironment::~InstallEnvironment() {
    platform::SetCommandRunner(FPreviousRunner);
    platform::SetMessageBoxAnswerer(FPreviousAnswerer);
    for (const auto& [name, saved] : FSaved) {
        if (saved.first)
            qputenv(name.c_str(), saved.second);
        else
            qunsetenv(name.c_str());
    }
}

void InstallEnvironment::Set(const char* name, const fs::path& value) {
    if (!FSaved.count(name))
        FSaved[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
    qputenv(name, QByteArray::fromStdString(value.string()));
}

QStringList InstallEnvironment::MessageTexts() const {
    QStringList texts;
    for (const platform::MessageBoxCall& call : Messages())
        texts << call.text;
    return texts;
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
