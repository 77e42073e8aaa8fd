/*
 * Sums a file's bytes block by block and returns the complement.
 */
#include "FileChecksum.h"

#include <fstream>

uint32_t FileChecksum(const std::filesystem::path& fileName) {
    std::error_code error;
    if (std::filesystem::is_directory(fileName, error))
        return 0;
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        return 0;
    uint32_t sum = 0;
    char block[1024];
    // The last, short block fails the read but still has bytes to count.
    while (file.read(block, sizeof block) || file.gcount() > 0) {
        for (std::streamsize i = 0; i < file.gcount(); ++i)
            sum += static_cast<unsigned char>(block[i]);
        if (!file)
            break;
    }
    // An empty file gives 0xFFFFFFFF, distinct from the 0 for failure.
    return 0xFFFFFFFFu - sum;
}
