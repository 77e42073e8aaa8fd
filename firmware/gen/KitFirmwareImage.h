// The kit firmware as S-record lines: what KIT7316.ALD holds. Kept as a
// function so that a test can check the committed file against it.
#pragma once
#include <string>
#include <vector>

namespace kitfirmware {

inline const char* const Version = "KIT7316 V1.02";

// S0 header, S1 data records of 16 bytes from the load address, S5 record
// count, S9 with the entry address.
std::vector<std::string> SRecordLines();

} // namespace kitfirmware
