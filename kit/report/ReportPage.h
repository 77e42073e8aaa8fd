// The characterisation report as one self-contained HTML page: styles inline,
// plots as inline SVG, no script and a policy that forbids every load, so the
// page can be mailed, archived and printed as it is.
#pragma once
#include "ReportModel.h"

#include <string>

namespace report {

// The whole page as UTF-8. The same model gives the same bytes; MadeLine
// stands on a line of its own, so two pages of the same data differ in that
// line only.
std::string ReportHtml(const ReportModel& model);

} // namespace report
