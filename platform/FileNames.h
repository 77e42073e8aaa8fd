// File names on a case-sensitive file system for a program written for a
// case-insensitive one: upper-cased names still find their files.
#pragma once
#include <filesystem>
#include <optional>

namespace platform {

// The file as named, or the one in the same folder whose name differs only in case.
std::optional<std::filesystem::path> FindFileIgnoringCase(const std::filesystem::path& name);

// Turns "\" separators of a Windows-style name into "/".
std::filesystem::path NativePath(const std::string& name);

} // namespace platform
