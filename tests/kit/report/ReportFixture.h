// A report as the analysis would hand it over: channel 1 with eight runs and
// every plot, channel 2 with one run, a refused figure, a bound, outside text
// that needs escaping and some plots without data.
#pragma once
#include "ReportModel.h"

namespace fixture {

report::ChannelReport EightRunChannel(int channel);
report::ChannelReport OneRunChannel(int channel);

// Channels 1 and 2 as above.
report::ReportModel TwoChannelReport();

} // namespace fixture
