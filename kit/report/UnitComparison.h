// Several kits' figures side by side: for each channel that more than one unit
// has, every figure of each unit with its spread within the unit, and the
// spread between the units, so a board that stands out shows against the
// scatter each board has of its own.
#pragma once
#include "ReportModel.h"

#include <vector>

namespace report {

// The channels in the order they first appear, each with the units that have
// it (in the order the units appear); channels of one unit are left out.
std::vector<ChannelComparison> CompareUnits(const std::vector<ChannelReport>& channels);

} // namespace report
