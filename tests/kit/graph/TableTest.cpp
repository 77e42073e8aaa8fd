#include "TableView.h"

#include <gtest/gtest.h>

namespace {

constexpr TableRowFlags AllRows = {true, true, true, true, true, true, true, true, true};

GraphChannel Channel(const std::vector<int32_t>& values, int subLsbs) {
    GraphChannel c;
    for (size_t i = 0; i < values.size(); ++i)
        c.Data[int(i)] = values[i];
    SetSubLsbs(c, subLsbs);
    ComputeMinMax(c);
    ComputeStatistics(c);
    return c;
}

std::vector<QString> Texts(const std::vector<TableRow>& rows) {
    std::vector<QString> texts;
    for (const auto& row : rows)
        texts.push_back(row.Label + "=" + row.Text);
    return texts;
}

} // namespace

TEST(TableView, WholeCodesShowMinMaxSpanWithoutDecimals) {
    const GraphChannel c = Channel({1, 2, 3, -4}, 0);
    EXPECT_EQ(Texts(StatisticsRows(c, AllRows)),
              (std::vector<QString>{"Min=-4", "Max=3", "Span=7", "Sum=2.0", "Sum(x*x)=30.0", "N=4",
                                    "Mean=0.500000", "StdDev=3.109126", "Rms=2.738613"}));
    EXPECT_EQ(TableHeading(2, c, 1.0), "Channel 2");
    EXPECT_EQ(TableValue(-17, 0, 1.0), "-17");
}

TEST(TableView, SubLsbsShowSixDecimalsAndTwoInValues) {
    const GraphChannel c = Channel({12, 4}, 3); // 1.5 and 0.5
    EXPECT_EQ(Texts(StatisticsRows(c, AllRows)),
              (std::vector<QString>{"Min=0.500000", "Max=1.500000", "Span=1.000000", "Sum=2.0",
                                    "Sum(x*x)=2.5", "N=2", "Mean=1.000000", "StdDev=0.707107",
                                    "Rms=1.118034"}));
    EXPECT_EQ(TableHeading(0, c, 8.0), "Ch0/8.00");
    EXPECT_EQ(TableValue(12, 3, 8.0), "1.50");
}

TEST(TableView, OnlyTheChosenRowsInTableOrder) {
    const GraphChannel c = Channel({1, 2, 3, 4}, 0);
    const TableRowFlags startUp = {false, false, true, false, false, true, true, true, false};
    EXPECT_EQ(Texts(StatisticsRows(c, startUp)),
              (std::vector<QString>{"Span=3", "N=4", "Mean=2.500000", "StdDev=1.290994"}));
    EXPECT_EQ(StatisticsLabels(startUp), (std::vector<QString>{"Span", "N", "Mean", "StdDev"}));
    EXPECT_TRUE(StatisticsRows(c, TableRowFlags{}).empty());
}
