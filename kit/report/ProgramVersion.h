// The program's version, as the pages it writes name it.
#pragma once
#include <string>

namespace report {

std::string ProgramVersion();

} // namespace report
