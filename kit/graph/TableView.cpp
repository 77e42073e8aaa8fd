#include "TableView.h"

namespace {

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

std::vector<TableRow> StatisticsRows(const GraphChannel& channel, const TableRowFlags& shown) {
    std::vector<TableRow> rows;
    for (size_t i = 0; i < Rows.size(); ++i) {
        if (!shown[i])
            continue;
        const RowKind& kind = Rows[i];
        if (!kind.Value) {
            rows.push_back({kind.Label, QString::asprintf("%d", channel.Data.Count())});
            continue;
        }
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
    if (painterSubLsbs != 0)
        return QString::asprintf("%.2f", stored / painterScale);
    return QString::asprintf("%d", stored);
}
