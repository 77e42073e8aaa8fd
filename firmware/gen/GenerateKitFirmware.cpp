// Writes KIT7316.ALD: kitfirmware_gen <output file>
#include "KitFirmwareImage.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <output .ALD file>\n";
        return 2;
    }
    // Binary mode keeps each line end a single '\n' on every platform.
    std::ofstream out(argv[1], std::ios::binary);
    for (const std::string& line : kitfirmware::SRecordLines())
        out << line << '\n';
    // Closing flushes the buffer, so the one test below catches a failed open as well as a failed
    // write.
    out.close();
    if (!out) {
        std::cerr << "cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
