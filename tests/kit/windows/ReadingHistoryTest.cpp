// What the live graph holds must survive what the user does between reads:
// switching to scanning, hiding a channel and showing it again.
#include "GraphForm.h"
#include "GraphPainter.h"
#include "PanelFixture.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {
class HistoryFixture : public PanelFixture {
protected:
    void ReadSingle(int code) { Read(ReplyOf(code)); }
    void ReadScan(int base) {
        std::string reply;
        for (int k = 0; k < 8; ++k)
            reply += ReplyOf(base + k) + ",";
        port->answers['A'] = "A" + reply + ">";
        MainForm->UpdateButtonClick(MainForm->UpdateButton);
    }
    const GraphChannel& Channel(int ch) { return GraphForm->Painter->Channel(ch); }
};
} // namespace

TEST_F(HistoryFixture, ScanningKeepsTheSingleReadingsBeforeIt) {
    for (int i = 0; i < 5; ++i)
        ReadSingle(100 + i);
    MainForm->menuInputScanAll1->trigger();
    for (int r = 0; r < 3; ++r)
        ReadScan(1000 + 10 * r);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Channel(0).Data.At(i), 100 + i) << i;
    EXPECT_EQ(Channel(0).Data.At(5), 1000);
    EXPECT_EQ(Channel(1).Data.At(5), 1001);
    const auto& one = Channel(1).Data;
    EXPECT_TRUE(4 < one.Low() || one.At(4) == NoValue); // channel 1 was not read then
}

// A reading of a hidden channel shows it again with everything it had.
TEST_F(HistoryFixture, HidingAChannelKeepsItsReadings) {
    GraphForm->show();
    for (int i = 0; i < 4; ++i)
        ReadSingle(200 + i);
    GraphForm->ToolButtonChannel[0]->click(); // hidden
    ASSERT_FALSE(Channel(0).Enabled);
    ReadSingle(300);
    EXPECT_TRUE(Channel(0).Enabled);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Channel(0).Data.At(i), 200 + i) << i;
    EXPECT_EQ(Channel(0).Data.At(4), 300);
    EXPECT_EQ(GraphForm->EditMinCode->text(), "200");
}

TEST_F(HistoryFixture, ScanningOnPastTheRingsEndKeepsTheOlderLap) {
    const int records = int(GraphForm->Painter->NumRecords());
    ASSERT_GT(records, 20);
    for (int i = 0; i < 16; ++i)
        ReadSingle(100 + i);
    MainForm->menuInputScanAll1->trigger();
    for (int r = 16; r < records + 4; ++r)
        ReadScan(1000 + r);
    for (int i = 4; i < 16; ++i)
        EXPECT_EQ(Channel(0).Data.At(i), 100 + i) << i;
}

// Drawn again from the store (the window uncovered, resized), the older lap of
// the ring still shows where the scans have not reached yet.
TEST_F(HistoryFixture, AFullRedrawDrawsTheOlderLap) {
    GraphForm->show();
    OvGraphPainter* painter = GraphForm->Painter;
    painter->setFixedSize(660, 200);
    QApplication::processEvents();
    const int records = int(painter->NumRecords());
    for (int i = 0; i < 16; ++i)
        ReadSingle(3900);
    painter->SetThisChannel(0);
    painter->SetThisPlotColor(QColor(255, 0, 0));
    MainForm->menuInputScanAll1->trigger();
    for (int r = 16; r < records + 4; ++r)
        ReadScan(100);
    painter->UpdatePlot();
    // Columns of records 6 to 14 hold channel 0's single readings only.
    const QImage& plot = painter->PlotBitmap();
    const int from = 7 * painter->width() / records, to = 14 * painter->width() / records;
    int red = 0;
    for (int x = from; x < to; ++x)
        for (int y = 0; y < plot.height(); ++y)
            red += plot.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_GT(red, to - from - 2);
}
