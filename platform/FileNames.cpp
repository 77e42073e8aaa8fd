#include "FileNames.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {
bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

std::filesystem::path NativePath(const std::string& name) {
    std::string native = name;
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

std::optional<std::filesystem::path> FindFileIgnoringCase(const std::filesystem::path& name) {
    std::error_code error;
    if (std::filesystem::exists(name, error))
        return name;
    std::filesystem::path folder = name.has_parent_path() ? name.parent_path() : ".";
    std::filesystem::path found;
    int matches = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (equalIgnoringCase(entry.path().filename().string(), name.filename().string())) {
            found = entry.path();
            ++matches;
        }
    }
    // Two files that differ only in case: neither is the one meant.
    if (matches != 1)
        return std::nullopt;
    return name.has_parent_path() ? found : found.filename();
}

} // namespace platform
