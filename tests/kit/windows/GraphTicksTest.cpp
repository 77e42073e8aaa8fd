// A graph window whose caption names its rate counts its time axis in seconds.
#include "GraphForm.h"
#include "GraphPainter.h"

#include <gtest/gtest.h>

TEST(GraphTicks, TheCaptionsRateGivesSecondsOnTheTimeAxis) {
    TGraphForm form;
    EXPECT_EQ(form.Painter->RecordRate(), 0.0);
    form.setWindowTitle("Noise test (Sample Run 3) 6.000000 ksps 12/15/2026 10:00:00");
    EXPECT_DOUBLE_EQ(form.Painter->RecordRate(), 6000.0);
    form.setWindowTitle("Real Time Data");
    EXPECT_EQ(form.Painter->RecordRate(), 0.0);
}
