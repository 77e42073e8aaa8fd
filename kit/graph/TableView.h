// The table view without a widget: channel headings, statistics rows and
// values, and where each of them goes on the page.
#pragma once
#include "GraphChannel.h"
#include "RecordStore.h"

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

struct TableRow {
    QString Label;
    QString Text;
};

// Which statistics rows are shown, in table order:
// Min, Max, Span, Sum, Sum(x*x), N, Mean, StdDev, Rms.
using TableRowFlags = std::array<bool, 9>;

// Labels of the shown statistics rows.
std::vector<QString> StatisticsLabels(const TableRowFlags& shown);
// The shown rows of a channel whose statistics are up to date; formats follow
// the channel's own SubLsbs.
std::vector<TableRow> StatisticsRows(const GraphChannel& channel, const TableRowFlags& shown);
// "Channel n", or "Chn/scale" when the channel uses sub-LSBs.
QString TableHeading(int channelNumber, const GraphChannel& channel, double painterScale);
// A stored value in the painter's sub-LSB setting.
QString TableValue(int32_t stored, int painterSubLsbs, double painterScale);

// The measures of the control that the table is laid out in, in pixels.
struct TableGeometry {
    int ColumnWidth = 0;
    int RowHeight = 0;
    int FirstColumnX = 0;       // room for the record labels left of the first column
    int Height = 0;             // of the control
    int FirstVisibleColumn = 0; // columns scrolled off to the left, not drawn
};

// The number of columns the table has: shown channels with values.
int TableColumnCount(TOrvTape& store);

struct TableText {
    int X = 0;
    int Y = 0; // top of its row
    QString Text;
    QColor Color;
};

struct TablePage {
    std::vector<TableText> Texts;
    std::vector<int> RuleYs; // black lines across the whole table, one above each value row
};

// One page of the table: a column for each shown channel with values (its
// statistics worked out afresh) from the first visible column on, its value
// rows from firstVisibleRow on while a row's top is not below the bottom, and
// the labels of the first column drawn.
TablePage LayTable(TOrvTape& store, const TableRowFlags& shown, int firstVisibleRow, int subLsbs,
                   double subLsbScale, const TableGeometry& geometry);
