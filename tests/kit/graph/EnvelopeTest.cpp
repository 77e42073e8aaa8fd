// With more records than pixel columns a trace is drawn per column from its
// extremes. Compared here with drawing every record's step on both bitmaps, as the
// painter does with room to spare: the same picture apart from where the wide pen's
// edge falls, and exactly the same with at most one record per column.
#include "DataCanvas.h"
#include "GraphPainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Values = std::vector<int32_t>;

Values RandomWalk(int n) {
    std::mt19937 random{unsigned(n)};
    std::uniform_int_distribution<int> step(-25, 25);
    Values values(size_t(n), 0);
    int32_t v = 2048;
    for (int32_t& value : values)
        value = v = std::clamp(v + step(random), 0, 4095);
    return values;
}

// Twenty periods over the record, with a little ramp noise.
Values Sine(int n) {
    Values values(size_t(n), 0);
    for (int r = 0; r < n; ++r)
        values[size_t(r)] = 2048 + int32_t(1800 * std::sin(r * 125.0 / n)) + (r * 7) % 13;
    return values;
}

// Full-height jumps every 37 records between a high level and low levels.
Values Steps(int n) {
    Values values(size_t(n), 0);
    for (int r = 0; r < n; ++r)
        values[size_t(r)] = (r / 37) % 2 ? 3500 : 500 + (r / 111) % 5 * 100;
    return values;
}

struct Signal {
    const char* name;
    Values (*make)(int);
};
const Signal Signals[] = {{"walk", RandomWalk}, {"sine", Sine}, {"steps", Steps}};

// 1000 x 600, codes 0 .. 4096 over the height; xScale 0 fits all records in the width.
std::unique_ptr<OvGraphPainter> Painter(const std::vector<Values>& channels, long penWidth,
                                        int xScale, const std::vector<QColor>& colors) {
    const int records = int(channels.front().size());
    auto p = std::make_unique<OvGraphPainter>(nullptr, 1, unsigned(records));
    p->resize(1000, 600);
    p->SetNumRecords(unsigned(records));
    p->SetNumChannels(int(channels.size()));
    p->SetPenWidth(penWidth);
    for (int r = 0; r < records; ++r)
        for (size_t ch = 0; ch < channels.size(); ++ch)
            p->DataPointCh(unsigned(ch), channels[ch][size_t(r)]);
    for (size_t ch = 0; ch < channels.size(); ++ch)
        p->Channel(int(ch)).PlotColor = colors[ch];
    p->SetXLeft(0);
    if (xScale)
        p->SetXScale(xScale);
    else
        p->SetXRight(records);
    p->SetYBottom(0);
    p->SetYTop(4096);
    p->RenderData();
    return p;
}

struct Bitmaps {
    QImage plot;
    QImage mask;
};

// Every record's step on both bitmaps, channel after channel.
Bitmaps PerRecord(const OvGraphPainter& p, const std::vector<Values>& channels,
                  const std::vector<QColor>& colors) {
    Bitmaps b{QImage(p.size(), QImage::Format_RGB32), QImage(p.size(), QImage::Format_RGB32)};
    b.plot.fill(Qt::black);
    b.mask.fill(Qt::white);
    DataCanvas canvas(b.plot, b.mask, int(p.PenWidth()), p.ForeColor());
    const auto y = [&](int32_t v) {
        return PixelOf(p.height() - double(v - p.YBottom()) * p.YPixelsPerUnit());
    };
    for (size_t ch = 0; ch < channels.size(); ++ch) {
        canvas.SetColor(colors[ch]);
        const Values& values = channels[ch];
        for (size_t r = 0; r + 1 < values.size(); ++r) {
            const int x1 = PixelOf(double(r) * p.XPixelsPerUnit());
            const int x2 = PixelOf(x1 + p.XPixelsPerUnit());
            if (x1 <= p.width())
                canvas.JoinStep(x1, y(values[r]), x2, y(values[r + 1]));
            else
                canvas.Flush();
        }
        canvas.Flush();
    }
    canvas.End();
    return b;
}

bool Painted(const QImage& mask, int x, int y) {
    return x >= 0 && x < mask.width() && (mask.pixel(x, y) & 0xffffff) == 0;
}

// How far apart the two traces lie: the largest distance (in pixels, along rows
// and columns alike) from a pixel that one paints to the nearest that the other
// paints; 8 stands for anything farther.
int Parting(const QImage& mask, const QImage& expected) {
    constexpr int Far = 8;
    int parting = 0;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            const bool painted[2] = {Painted(mask, x, y), Painted(expected, x, y)};
            if (painted[0] == painted[1])
                continue;
            const QImage& other = painted[0] ? expected : mask;
            int distance = 1;
            for (bool found = false; !found && distance < Far; ++distance)
                for (int dy = -distance; !found && dy <= distance; ++dy)
                    for (int dx = -distance; !found && dx <= distance; ++dx)
                        found =
                            y + dy >= 0 && y + dy < mask.height() && Painted(other, x + dx, y + dy);
            parting = std::max(parting, distance - 1);
        }
    }
    return parting;
}

// Where several steps of a column overlap, the envelope draws fewer of them, so the
// outer edge of the wide pen may lie where another step's slant put it: up to half
// a pen width away (a pixel for pens of 1 and 2, two for 3). Columns of 64 records
// that span 100 rows can show that at some 50 edge pixels; nothing lies farther.
int EdgeTolerance(long penWidth) {
    return int(penWidth + 1) / 2;
}

} // namespace

TEST(Envelope, DiffersFromEveryRecordOnlyAtThePenEdge) {
    for (const Signal& signal : Signals) {
        for (const int records : {1000, 8192, 65536}) {
            const std::vector<Values> channels{signal.make(records)};
            for (const long penWidth : {1L, 2L, 3L}) {
                SCOPED_TRACE(std::string(signal.name) + ", " + std::to_string(records) +
                             " records, pen " + std::to_string(penWidth));
                const auto p = Painter(channels, penWidth, 0, {Qt::red});
                ASSERT_LT(p->XPixelsPerUnit(), 1.0);
                const Bitmaps expected = PerRecord(*p, channels, {Qt::red});
                EXPECT_LE(Parting(p->MaskBitmap(), expected.mask), EdgeTolerance(penWidth));
                // One opaque colour: the plot shows the trace where the mask does.
                for (int y = 0; y < p->height(); y += 7)
                    for (int x = 0; x < p->width(); ++x)
                        ASSERT_EQ(p->PlotBitmap().pixel(x, y) == qRgb(255, 0, 0),
                                  Painted(p->MaskBitmap(), x, y))
                            << x << "," << y;
            }
        }
    }
}

TEST(Envelope, CatchesALostColumnMaximum) {
    // As if an envelope had drawn each column's highest record at its second highest.
    const std::vector<Values> channels{RandomWalk(8192)};
    const auto p = Painter(channels, 2, 0, {Qt::red});
    Values flattened = channels.front();
    for (size_t r = 0; r < flattened.size();) {
        const int x = PixelOf(double(r) * p->XPixelsPerUnit());
        size_t end = r;
        while (end < flattened.size() && PixelOf(double(end) * p->XPixelsPerUnit()) == x)
            ++end;
        auto highest = std::max_element(flattened.begin() + long(r), flattened.begin() + long(end));
        int32_t second = INT32_MIN;
        for (size_t k = r; k < end; ++k)
            if (flattened.begin() + long(k) != highest)
                second = std::max(second, flattened[k]);
        if (second != INT32_MIN)
            *highest = second;
        r = end;
    }
    const Bitmaps lost = PerRecord(*p, {flattened}, {Qt::red});
    EXPECT_GT(Parting(p->MaskBitmap(), lost.mask), EdgeTolerance(2));
}

TEST(Envelope, AtMostOneRecordPerColumnIsDrawnRecordByRecord) {
    // Two channels over each other, opaque and translucent: the later one lies on top.
    const std::vector<std::vector<QColor>> colorings{{Qt::red, Qt::green},
                                                     {QColor(255, 0, 0, 128), Qt::green},
                                                     {Qt::red, QColor(0, 255, 0, 100)}};
    const struct {
        int records;
        int xScale; // 10 pixels a grid square: 10 gives one pixel per record
    } scales[] = {{1000, 10}, {1000, 5}, {8192, 3}};
    for (const Signal& signal : Signals) {
        for (const auto& scale : scales) {
            Values walk = RandomWalk(scale.records);
            std::reverse(walk.begin(), walk.end());
            const std::vector<Values> channels{signal.make(scale.records), walk};
            for (const auto& colors : colorings) {
                SCOPED_TRACE(std::string(signal.name) + ", " + std::to_string(scale.records) +
                             " records, scale " + std::to_string(scale.xScale) + ", alpha " +
                             std::to_string(colors[0].alpha()) + "/" +
                             std::to_string(colors[1].alpha()));
                const auto p = Painter(channels, 2, scale.xScale, colors);
                ASSERT_GE(p->XPixelsPerUnit(), 1.0);
                const Bitmaps expected = PerRecord(*p, channels, colors);
                EXPECT_TRUE(p->PlotBitmap() == expected.plot);
                EXPECT_TRUE(p->MaskBitmap() == expected.mask);
            }
        }
    }
}

// Below one pixel per record: the columns of records in which a channel was not
// read show nothing of it, though the ring held its readings from the lap before.
TEST(Envelope, RecordsWithoutAReadingAreLeftOut) {
    const int records = 8192;
    auto p = std::make_unique<OvGraphPainter>(nullptr, 1, unsigned(records));
    p->resize(1000, 600);
    p->SetNumRecords(unsigned(records));
    p->SetNumChannels(2);
    const Values sine = Sine(records);
    for (int r = 0; r < records; ++r) {
        p->DataPointCh(0, 500);
        p->DataPointCh(1, sine[size_t(r)]);
    }
    for (int r = 0; r < records / 2; ++r)
        p->DataPointCh(0, 500); // the next lap's first half: channel 1 not read
    p->Channel(0).PlotColor = Qt::red;
    p->Channel(1).PlotColor = Qt::green;
    p->SetXLeft(0);
    p->SetXRight(records);
    p->SetYBottom(0);
    p->SetYTop(4096);
    p->RenderData();
    ASSERT_LT(p->XPixelsPerUnit(), 1.0);
    const int middle = PixelOf(records / 2 * p->XPixelsPerUnit());
    int greenLeft = 0;
    int greenRight = 0;
    for (int y = 0; y < p->height(); ++y)
        for (int x = 0; x < p->width(); ++x)
            if ((p->PlotBitmap().pixel(x, y) & 0xffffff) == 0x00ff00)
                ++(x < middle - 2 ? greenLeft : greenRight);
    EXPECT_EQ(greenLeft, 0);
    EXPECT_GT(greenRight, 0);
}
