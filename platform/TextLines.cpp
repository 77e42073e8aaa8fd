/*
 * Reads a whole file into memory in binary mode, so that line ends arrive unchanged, and cuts it
 * into lines in a single pass.
 */
#include "TextLines.h"

#include <fstream>
#include <iterator>

namespace platform {

std::vector<std::string> SplitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        lines.emplace_back(bytes.substr(start, i - start));
        // Skips the LF of a pair, which would otherwise add an empty line: "a\r\nb" gives two
        // lines, "a\n\nb" three.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Text ending in a line end adds no empty last line.
    if (start < bytes.size())
        lines.emplace_back(bytes.substr(start));
    return lines;
}

std::optional<std::vector<std::string>> ReadLines(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        return std::nullopt;
    return SplitLines(bytes);
}

} // namespace platform
