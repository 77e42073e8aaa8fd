/*
 * Checks the number table in two stages: first the texts of statistics rows, headings and values,
 * then the page that places them. Stored values may carry fractional bits and are divided for
 * display, and slots with NoValue enter neither sums nor counts. LayTable turns a store, the
 * chosen rows and a scroll position into texts with coordinates and rule lines, so the layout can
 * be compared as strings without painting anything.
 */
#include "TableView.h"

#include <gtest/gtest.h>

namespace {

// The flags go by position: Min, Max, Span, Sum, Sum(x*x), N, Mean, StdDev, Rms, which is also the
// order of the rows.
constexpr TableRowFlags AllRows = {true, true, true, true, true, true, true, true, true};

// The tests pass the channel on as const, so its scale is set and its results are computed here
// first.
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
    // The squares add up to 1 + 4 + 9 + 16 = 30 and the mean is 0.5. StdDev divides by N - 1,
    // sqrt((30 - 4 * 0.25) / 3) = 3.109126, while Rms divides by N, sqrt(30 / 4) = 2.738613.
    EXPECT_EQ(Texts(StatisticsRows(c, AllRows)),
              (std::vector<QString>{"Min=-4", "Max=3", "Span=7", "Sum=2.0", "Sum(x*x)=30.0", "N=4",
                                    "Mean=0.500000", "StdDev=3.109126", "Rms=2.738613"}));
    EXPECT_EQ(TableHeading(2, c, 1.0), "Channel 2");
    EXPECT_EQ(TableValue(-17, 0, 1.0), "-17");
}

TEST(TableView, SubLsbsShowSixDecimalsAndTwoInValues) {
    const GraphChannel c = Channel({12, 4}, 3); // 1.5 and 0.5
    // Three fractional bits mean a division by 8. The squares 2.25 + 0.25 give 2.5, and StdDev is
    // sqrt((2.5 - 2) / 1) = 0.707107.
    EXPECT_EQ(Texts(StatisticsRows(c, AllRows)),
              (std::vector<QString>{"Min=0.500000", "Max=1.500000", "Span=1.000000", "Sum=2.0",
                                    "Sum(x*x)=2.5", "N=2", "Mean=1.000000", "StdDev=0.707107",
                                    "Rms=1.118034"}));
    EXPECT_EQ(TableHeading(0, c, 8.0), "Ch0/8.00");
    EXPECT_EQ(TableValue(12, 3, 8.0), "1.50");
}

TEST(TableView, SlotsWithoutAReadingShowEmptyAndAreNotCounted) {
    const GraphChannel c = Channel({3, NoValue, 5}, 0);
    // The middle slot counts for nothing: N is 2, the mean 8 / 2 and StdDev sqrt((34 - 32) / 1).
    EXPECT_EQ(Texts(StatisticsRows(c, AllRows)),
              (std::vector<QString>{"Min=3", "Max=5", "Span=2", "Sum=8.0", "Sum(x*x)=34.0", "N=2",
                                    "Mean=4.000000", "StdDev=1.414214", "Rms=4.123106"}));
    EXPECT_EQ(TableValue(NoValue, 0, 1.0), "");
    EXPECT_EQ(TableValue(NoValue, 3, 8.0), "");
}

TEST(TableView, OnlyTheChosenRowsInTableOrder) {
    const GraphChannel c = Channel({1, 2, 3, 4}, 0);
    const TableRowFlags startUp = {false, false, true, false, false, true, true, true, false};
    EXPECT_EQ(Texts(StatisticsRows(c, startUp)),
              (std::vector<QString>{"Span=3", "N=4", "Mean=2.500000", "StdDev=1.290994"}));
    EXPECT_EQ(StatisticsLabels(startUp), (std::vector<QString>{"Span", "N", "Mean", "StdDev"}));
    EXPECT_TRUE(StatisticsRows(c, TableRowFlags{}).empty());
}

namespace {

// 80-pixel columns, 10-pixel rows, labels in the first 60 pixels, 50 pixels high.
constexpr TableGeometry Geometry{80, 10, 60, 50};

// Channel n shown with the values 3 r at records first..last.
void Fill(TOrvTape& store, int channel, int first, int last) {
    // Writes Data directly, past DataPointCh, so neither the current record nor the statistics
    // follow; LayTable has to come up with Span and N by itself.
    GraphChannel& c = store.Channels()[channel];
    for (int r = first; r <= last; ++r)
        c.Data[r] = 3 * r;
    c.Enabled = true;
}

std::vector<std::string> Cells(const TablePage& page) {
    std::vector<std::string> cells;
    for (const TableText& t : page.Texts)
        cells.push_back(std::to_string(t.X) + "," + std::to_string(t.Y) + " " +
                        t.Text.toStdString());
    return cells;
}

} // namespace

TEST(TablePage, RowsFromTheFirstVisibleRecordWhileTheirTopIsNotBelowTheBottom) {
    TOrvTape store(nullptr, 1, 64);
    Fill(store, 0, 0, 19);
    store.Channels()[0].PlotColor = QColor(0, 0, 255);
    // The heading takes Y 0 and records start at Y 10. Record 14 has its top at 50, equal to the
    // height, and is kept; record 15 would start at 60 and is left out although the channel runs
    // to 19.
    const TablePage page = LayTable(store, TableRowFlags{}, 10, 0, 1.0, Geometry);
    // The last row starts exactly at the bottom edge: its rule is the last line shown.
    EXPECT_EQ(Cells(page),
              (std::vector<std::string>{"60,0 Channel 0", "60,10 30", "60,20 33", "60,30 36",
                                        "60,40 39", "60,50 42", "0,10 Data[10]", "0,20 Data[11]",
                                        "0,30 Data[12]", "0,40 Data[13]", "0,50 Data[14]"}));
    // Each rule lies one pixel above the top of a row, so the row at 50 contributes the line at
    // 49.
    EXPECT_EQ(page.RuleYs, (std::vector<int>{9, 19, 29, 39, 49}));
    EXPECT_EQ(page.Texts[0].Color, QColor(0, 0, 255));
    EXPECT_EQ(page.Texts[1].Color, QColor(Qt::black));
}

TEST(TablePage, StatisticsRowsComeFirstAndLabelsFollowTheFirstColumnDrawn) {
    TOrvTape store(nullptr, 1, 64);
    Fill(store, 0, 0, 3);
    store.Channels()[0].Enabled = false; // hidden: no column, no labels
    Fill(store, 1, 5, 9);
    Fill(store, 2, 0, 9);
    const TableRowFlags spanAndN = {false, false, true, false, false, true, false, false, false};
    // Each drawn column adds 80 to x, starting at 60, so hidden channel 0 leaves no gap. The two
    // statistics rows push the records down to Y 30. Columns start at their own lowest record
    // here, so channel 2 shows its record 0 beside the label Data[5].
    const TablePage page = LayTable(store, spanAndN, 0, 0, 1.0, Geometry);
    EXPECT_EQ(
        Cells(page),
        (std::vector<std::string>{
            // channel 1, records 5 .. 9
            "60,0 Channel 1", "60,10 12", "60,20 5", "60,30 15", "60,40 18", "60,50 21",
            // its labels decide the record labels
            "0,10 Span", "0,20 N", "0,30 Data[5]", "0,40 Data[6]", "0,50 Data[7]",
            // channel 2, records 0 .. 9
            "140,0 Channel 2", "140,10 27", "140,20 10", "140,30 0", "140,40 3", "140,50 6"}));
}

TEST(TablePage, NoRowsPastTheLastRecordAndNoColumnWithoutValues) {
    TOrvTape store(nullptr, 1, 64);
    Fill(store, 0, 0, 2);
    store.Channels()[1].Enabled = true; // shown, but empty
    // Record 7 lies past the last one, 2, so only the heading remains, without labels or rules. If
    // the empty channel 1 took a column, its heading would appear at x 140.
    const TablePage page = LayTable(store, TableRowFlags{}, 7, 0, 1.0, Geometry);
    EXPECT_EQ(Cells(page), (std::vector<std::string>{"60,0 Channel 0"}));
    EXPECT_TRUE(page.RuleYs.empty());
}

// Scrolled sideways: the columns start at the first visible one, which also
// decides the record labels; the count covers every column there is.
TEST(TablePage, ColumnsFromTheFirstVisibleOne) {
    TOrvTape store(nullptr, 1, 64);
    Fill(store, 0, 0, 3);
    Fill(store, 1, 5, 6);
    Fill(store, 2, 0, 1);
    store.Channels()[3].Enabled = true; // shown, but empty: no column
    TableGeometry scrolled = Geometry;
    // Skipping one column moves channel 1 to x 60 and channel 2 to x 140, the places channels 0
    // and 1 have when unscrolled.
    scrolled.FirstVisibleColumn = 1;
    const TablePage page = LayTable(store, TableRowFlags{}, 0, 0, 1.0, scrolled);
    EXPECT_EQ(Cells(page), (std::vector<std::string>{"60,0 Channel 1", "60,10 15", "60,20 18",
                                                     "0,10 Data[5]", "0,20 Data[6]",
                                                     "140,0 Channel 2", "140,10 0", "140,20 3"}));
    EXPECT_EQ(TableColumnCount(store), 3);
}
