#include "ProgramVersion.h"

namespace report {

std::string ProgramVersion() {
    return QDC7316_VERSION; // from the project's version, at build time
}

} // namespace report
