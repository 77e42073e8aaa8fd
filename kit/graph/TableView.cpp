/*
 * Turns channel data into positioned texts and rule lines for a scrolled table; nothing is painted
 * here. LayTable takes the enabled channels in ascending order, recomputes the statistics of those
 * not scrolled off, and stacks heading, chosen statistics and records in one column before moving
 * right. The Rows table fixes the order of the statistics for labels and values alike. Scrolling
 * and TableColumnCount use the same test for a column, so their counts agree.
 */
#include "TableView.h"

#include <algorithm>

namespace {

// A null Value marks the row that prints the integer channel.N instead; its two formats are then
// not used.
struct RowKind {
    const char* Label;
    const char* SubLsbFormat;
    const char* WholeFormat;
    double (*Value)(const GraphChannel&);
};

// "%f" of the class library's formatting routine gives two decimals.
const std::array<RowKind, 9> Rows = {{
    {"Min", "%1.6f", "%1.0f", [](const GraphChannel& c) { return c.Min; }},
    {"Max", "%1.6f", "%1.0f", [](const GraphChannel& c) { return c.Max; }},
    {"Span", "%1.6f", "%1.0f", [](const GraphChannel& c) { return c.Max - c.Min; }},
    {"Sum", "%1.1f", "%1.1f", [](const GraphChannel& c) { return c.Sum; }},
    {"Sum(x*x)", "%1.1f", "%1.1f", [](const GraphChannel& c) { return c.SumSquares; }},
    {"N", nullptr, nullptr, nullptr},
    {"Mean", "%1.6f", "%1.6f", [](const GraphChannel& c) { return c.Mean; }},
    {"StdDev", "%1.6f", "%1.6f", [](const GraphChannel& c) { return c.StdDev; }},
    {"Rms", "%1.6f", "%1.6f", [](const GraphChannel& c) { return c.Rms; }},
}};

} // namespace

std::vector<QString> StatisticsLabels(const TableRowFlags& shown) {
    std::vector<QString> labels;
    for (size_t i = 0; i < Rows.size(); ++i)
        if (shown[i])
            labels.push_back(Rows[i].Label);
    return labels;
}

// Walks Rows in the same order as StatisticsLabels, so with equal flags entry i here belongs to
// label i there.
std::vector<TableRow> StatisticsRows(const GraphChannel& channel, const TableRowFlags& shown) {
    std::vector<TableRow> rows;
    for (size_t i = 0; i < Rows.size(); ++i) {
        if (!shown[i])
            continue;
        const RowKind& kind = Rows[i];
        if (!kind.Value) {
            rows.push_back({kind.Label, QString::asprintf("%d", channel.N)});
            continue;
        }
        // The channel's own SubLsbs decides here, not the painter's setting as in TableValue: a
        // Min of 12.6 prints as 12.600000 or as 13.
        const char* format = channel.SubLsbs != 0 ? kind.SubLsbFormat : kind.WholeFormat;
        rows.push_back({kind.Label, QString::asprintf(format, kind.Value(channel))});
    }
    return rows;
}

QString TableHeading(int channelNumber, const GraphChannel& channel, double painterScale) {
    if (channel.SubLsbs != 0)
        return QString::asprintf("Ch%d/%.2f", channelNumber, painterScale);
    return QString::asprintf("Channel %d", channelNumber);
}

QString TableValue(int32_t stored, int painterSubLsbs, double painterScale) {
    // The marker must be caught before the division, or it would be printed as a number; an
    // ordinary 7 with a scale of 4 gives 1.75.
    if (stored == NoValue)
        return QString(); // the channel was not read in that record
    if (painterSubLsbs != 0)
        return QString::asprintf("%.2f", stored / painterScale);
    return QString::asprintf("%d", stored);
}

namespace {
bool HasColumn(const GraphChannel& channel) {
    return channel.Enabled && channel.Data.Count() > 0;
}
} // namespace

int TableColumnCount(TOrvTape& store) {
    int columns = 0;
    auto& channels = store.Channels();
    // The Count test keeps an empty array untouched: its Low and High are both 0, and indexing it
    // would create channel 0.
    for (int ch = channels.Low(); channels.Count() > 0 && ch <= channels.High(); ++ch)
        columns += HasColumn(channels[ch]) ? 1 : 0;
    return columns;
}

TablePage LayTable(TOrvTape& store, const TableRowFlags& shown, int firstVisibleRow, int subLsbs,
                   double subLsbScale, const TableGeometry& geometry) {
    TablePage page;
    std::vector<TableText> labels;
    bool labelsPending = true;
    int x = geometry.FirstColumnX;
    int scrolledOff = geometry.FirstVisibleColumn;
    auto& channels = store.Channels();
    for (int ch = channels.Low(); channels.Count() > 0 && ch <= channels.High(); ++ch) {
        GraphChannel& c = channels[ch];
        if (!c.Enabled)
            continue;
        // An enabled channel without data uses up no scroll step; it goes on to the statistics and
        // is dropped after them.
        if (scrolledOff > 0 && HasColumn(c)) {
            --scrolledOff;
            continue;
        }
        ComputeMinMax(c);
        ComputeStatistics(c);
        if (c.Data.Count() == 0)
            continue;
        int y = 0;
        page.Texts.push_back({x, y, TableHeading(ch, c, subLsbScale), c.PlotColor});
        y += geometry.RowHeight;
        for (const TableRow& row : StatisticsRows(c, shown)) {
            page.Texts.push_back({x, y, row.Text, Qt::black});
            if (labelsPending)
                labels.push_back({0, y, row.Label, Qt::black});
            y += geometry.RowHeight;
        }
        const int64_t firstRecord = std::max<int64_t>(c.Data.Low(), firstVisibleRow);
        // A row whose top lies exactly on Height is still placed. The 64-bit r can step past a
        // High of 2,147,483,647 and end the loop without overflowing.
        for (int64_t r = firstRecord; r <= c.Data.High() && y <= geometry.Height;
             ++r, y += geometry.RowHeight) {
            page.Texts.push_back(
                {x, y, TableValue(c.Data.At(int32_t(r)), subLsbs, subLsbScale), Qt::black});
            // With a RowHeight of 16 and two statistics shown, the first record stands at y 48 and
            // its rule at 47.
            page.RuleYs.push_back(y - 1);
            if (labelsPending)
                labels.push_back({0, y, QString::asprintf("Data[%lld]", (long long)r), Qt::black});
        }
        x += geometry.ColumnWidth;
        if (labelsPending) {
            // Only the first column drawn decides the record labels.
            page.Texts.insert(page.Texts.end(), labels.begin(), labels.end());
            labelsPending = false;
        }
    }
    // Columns of the same length rule the same lines: each is drawn once.
    std::sort(page.RuleYs.begin(), page.RuleYs.end());
    // unique removes neighbouring repeats, hence the sort before it: 47, 63, 47, 63 becomes 47,
    // 47, 63, 63 and then 47, 63.
    page.RuleYs.erase(std::unique(page.RuleYs.begin(), page.RuleYs.end()), page.RuleYs.end());
    return page;
}
