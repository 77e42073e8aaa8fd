// Lines of a text file taken as bytes: no decoding, no byte-order mark handling,
// and every common line end (CR LF, LF, CR alone) recognised.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits at CR LF, LF or CR; a last line without an end still counts, an
// empty text has no lines.
std::vector<std::string> SplitLines(std::string_view bytes);

// The file's lines, or nothing when it cannot be read.
std::optional<std::vector<std::string>> ReadLines(const std::filesystem::path& path);

} // namespace platform
