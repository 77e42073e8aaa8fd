/*
 * Finds files whose names were written with backslashes or in the wrong case. The lookup tries the
 * exact name first and reads folders only for the parts that do not exist as spelled.
 */
#include "FileNames.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {
bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char can hold.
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
    // Walk the name one part at a time, each part matched ignoring case when
    // the exact spelling is missing; two spellings of one part match neither.
    std::filesystem::path resolved;
    for (const auto& part : name) {
        std::filesystem::path exact = resolved / part;
        // Roots and dots are taken as they stand, as no folder listing contains them.
        if (part == "/" || part == "." || part == ".." || std::filesystem::exists(exact, error)) {
            resolved = exact;
            continue;
        }
        std::filesystem::path folder = resolved.empty() ? "." : resolved;
        std::optional<std::filesystem::path> found;
        int matches = 0;
        // An unreadable folder yields no entries, so matches stays 0 and the search fails without
        // throwing. With both "Data" and "data" present, "DATA" counts 2 and fails too.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (equalIgnoringCase(entry.path().filename().string(), part.string())) {
                found = entry.path().filename();
                ++matches;
            }
        }
        if (matches != 1)
            return std::nullopt;
        resolved /= *found;
    }
    return resolved;
}

} // namespace platform
