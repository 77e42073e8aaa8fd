/*
 * Sets the figures of several units next to each other, one comparison per channel number. Reports
 * are grouped by channel, a group with fewer than two distinct units is dropped, and the figures
 * of the group's first report decide the rows. Each row looks its figure up by name in every unit
 * and ends with either a deviation between the units or a reason for having none.
 */
#include "UnitComparison.h"

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// The pointers lead into the channel's own vectors, so they hold only while the report lives and
// those vectors stay unchanged.
std::vector<const Figure*> AllFigures(const ChannelReport& channel) {
    std::vector<const Figure*> figures;
    for (const auto* group : {&channel.Dynamic, &channel.Fit, &channel.Static})
        for (const Figure& f : *group)
            figures.push_back(&f);
    return figures;
}

const Figure* Named(const ChannelReport& channel, const std::string& name) {
    for (const Figure* f : AllFigures(channel))
        if (f->Name == name)
            return f;
    return nullptr;
}

// The sample standard deviation, as the spread over runs is taken.
double StandardDeviation(const std::vector<double>& values) {
    // Dividing by n - 1 needs at least two values. For 10 and 12 the mean is 11, the squares add
    // up to 2 and the result is sqrt(2 / 1), about 1.414.
    double mean = 0;
    for (double v : values)
        mean += v;
    mean /= double(values.size());
    double squares = 0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    return std::sqrt(squares / double(values.size() - 1));
}

} // namespace

std::vector<ChannelComparison> CompareUnits(const std::vector<ChannelReport>& channels) {
    std::vector<ChannelComparison> comparisons;
    std::vector<int> seen;
    for (const ChannelReport& first : channels) {
        if (std::find(seen.begin(), seen.end(), first.Channel) != seen.end())
            continue;
        seen.push_back(first.Channel);
        std::vector<const ChannelReport*> units;
        // A unit reported twice for the channel counts once, with its first report.
        for (const ChannelReport& c : channels)
            if (c.Channel == first.Channel &&
                std::none_of(units.begin(), units.end(),
                             [&](const ChannelReport* u) { return u->Unit == c.Unit; }))
                units.push_back(&c);
        if (units.size() < 2)
            continue;
        ChannelComparison comparison;
        comparison.Channel = first.Channel;
        for (const ChannelReport* u : units)
            comparison.Units.push_back(u->Unit);
        for (const Figure* shape : AllFigures(first)) {
            ComparedFigure row;
            row.Name = shape->Name;
            row.Caption = shape->Caption;
            row.Unit = shape->Unit;
            row.Decimals = shape->Decimals;
            std::vector<double> values;
            bool limited = false;
            for (const ChannelReport* u : units) {
                // A unit without the figure still gets an entry, so index i means the same unit in
                // Values, Within, Limit and Units.
                const Figure* f = Named(*u, shape->Name);
                const double value = f ? f->Value : std::nan("");
                row.Values.push_back(value);
                row.Within.push_back(f ? f->Spread : std::nan(""));
                row.Limit.push_back(f && f->UpperLimit);
                limited = limited || (f && f->UpperLimit);
                if (std::isfinite(value))
                    values.push_back(value);
            }
            // A figure none of the units gives over its runs (the phase) has no row.
            if (values.empty())
                continue;
            // The deviation is taken only when each unit gave a finite value, hence from two at
            // least.
            if (limited)
                row.Why = "an upper limit in some unit";
            else if (values.size() < row.Values.size())
                row.Why = "not given by every unit";
            else
                row.Between = StandardDeviation(values);
            comparison.Figures.push_back(std::move(row));
        }
        comparisons.push_back(std::move(comparison));
    }
    return comparisons;
}

} // namespace report
