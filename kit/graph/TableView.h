// The texts of the table view: channel headings, statistics rows and values.
#pragma once
#include "GraphChannel.h"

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
