// The converter panel against a scripted kit firmware: the control byte it
// sends, the replies it reads, the codes and volts it shows, the statistics and tare.
#include "CommandRunner.h"
#include "Conversion.h"
#include "ConverterSettings.h"
#include "DynamicLibrary.h"
#include "GraphForm.h"
#include "GraphPainter.h"
#include "MainForm.h"
#include "MessageBox.h"
#include "PanelFixture.h"
#include "HelpWindow.h"

#include <QTest>
#include "SerialForm.h"
#include "ValueQueue.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Each field adds its leading 0 and 1 digits to one bit string, read as binary, and the low eight
// bits are kept. "110 ch5" with unipolar, single-ended and normal operation gives 1 110 1 1 11,
// which is 0xEF. A field stops at its first other character, so "x101" adds nothing and "11" with
// "1" gives 111, or 0x07. Nine ones and a 0 make ten bits, whose low eight are 0xFE.
TEST(Conversion, ControlByteFromTheFieldTexts) {
    struct Case {
        std::array<QString, 5> texts;
        uint8_t byte;
    } cases[] = {
        {{"1 start bit", "000 ch0", "1 unipolar", "1 single-ended", "11 normal operation"}, 0x8F},
        {{"1 start bit", "111 ch7", "0 bipolar", "0 differential", "01 fast power-down"}, 0xF1},
        {{"1 start bit", "110 ch5", "1 unipolar", "1 single-ended", "11 normal operation"}, 0xEF},
        {{"1 start bit", "000 scan", "1 unipolar", "1 single-ended", "11 normal operation"}, 0x8F},
        // Typed texts give what leading bits they have; the top bits fall out.
        {{"", "", "", "", ""}, 0x00},
        {{"11", "x101", "", "", "1"}, 0x07},
        {{"111111111", "", "", "", "0"}, 0xFE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComposeControlByte(c.texts), c.byte) << c.texts[1].toStdString();
    }
    // The byte goes out as two upper-case hex digits, and a small value keeps its leading zero:
    // 0x0A must become "0A".
    EXPECT_EQ(ControlByteQuery(0x8F), "XX8F");
    EXPECT_EQ(ControlByteQuery(0x0A), "XX0A");
}

TEST(Conversion, FieldsNamedInTheTexts) {
    // The field texts arrive joined without separators, so "ch5" runs straight into the 0 of "0
    // bipolar". One digit is taken after "ch": the channel is 5, not 50. It comes from the name
    // and not from the bits, since 110 in binary would be 6.
    ControlFields fields = ReadControlFields("1 start bit110 ch50 bipolar1 single-ended");
    EXPECT_EQ(fields.channel, 5);
    EXPECT_TRUE(fields.bipolar);
    EXPECT_FALSE(fields.scan);
    fields = ReadControlFields("1 start bit000 scan1 unipolar");
    // The bits 000 also stand in front of "ch0", but without a "ch" name no channel is reported.
    EXPECT_FALSE(fields.channel);
    EXPECT_TRUE(fields.scan);
    EXPECT_FALSE(ReadControlFields("000 ch9").channel);
    EXPECT_FALSE(ReadControlFields("000 ch").channel);
    EXPECT_FALSE(ReadControlFields("000 CH3").channel); // searches are case-sensitive
}

// A reply is four hex digits whose upper twelve bits are the code: 3E80 shifted right by four is
// 0x3E8, or 1000, and 000F drops to 0. In bipolar mode the same bits are read as two's complement,
// so 8000 is -2048 instead of 2048 and FFF0 is -1 instead of 4095.
TEST(Conversion, RepliesCodesAndVolts) {
    struct Case {
        const char* reply;
        bool bipolar;
        int display;
        const char* volts;
    } cases[] = {
        {"8000", true, -2048, "<-2.0480V"}, {"8000", false, 2048, "  2.0480V"},
        {"0010", false, 1, "  0.0010V"},    {"000F", false, 0, "< 0.0000V"},
        {"FFF0", false, 4095, "> 4.0950V"}, {"FFF0", true, -1, " -0.0010V"},
        {"3E80", false, 1000, "  1.0000V"}, {"7FF0", true, 2047, "> 2.0470V"},
        {"3e80", false, 1000, "  1.0000V"},
    };
    for (const Case& c : cases) {
        auto raw = ParseSingleReply(c.reply);
        // ASSERT and not EXPECT, because the next line dereferences the result.
        ASSERT_TRUE(raw) << c.reply;
        const Codes codes = CodesOf(*raw);
        const int display = c.bipolar ? codes.signedCode : codes.code;
        EXPECT_EQ(display, c.display) << c.reply;
        // The end codes of the range depend on the mode. A code equal to the lower one is marked
        // "<" in front of the volts and one equal to the upper ">", while others get a space. So
        // 2047 is marked in bipolar mode, and 2048 in unipolar mode is not.
        const int min = c.bipolar ? -2048 : 0, max = c.bipolar ? 2047 : 4095;
        EXPECT_EQ(VoltsText(CodeToVolts(display, 0, 4.096), display, min, max), c.volts) << c.reply;
    }
    // A byte damaged on the line is no digit: such a reply is no reading.
    for (const char* wrong : {"", "800", "80000", "FAILURE", "zz80", "0F\"0", "3E8 "})
        EXPECT_FALSE(ParseSingleReply(wrong)) << wrong;

    QByteArray scan;
    // Eight readings of four digits, each followed by one separator character, make 40 characters.
    // Channel 7 gets 0x3E80 + 7 * 0x10 = 0x3EF0, hence the bytes 3E and F0 expected below.
    for (int k = 0; k < 8; ++k)
        scan += QByteArray::number(0x3E80 + k * 0x10, 16).toUpper() + "x";
    auto readings = ParseScanReply(scan);
    ASSERT_TRUE(readings);
    EXPECT_EQ((*readings)[7], (RawReading{0x3E, 0xF0}));
    scan[37] = 'U'; // channel 7's third digit, damaged on the line
    // One bad digit refuses the whole scan, not just the channel it belongs to.
    EXPECT_FALSE(ParseScanReply(scan));
}

// A sample reply is two hex digits of address and four of reading. A "." marks the end of the data
// and is looked for before the length is judged, so a lone "." is EndOfData while "04ABC" is
// TooShort. A pair with a bad digit reads as 0 and clears wellFormed: "zz1234" keeps its reading
// under address 0. Seven characters are also not well formed, whereas eight are, and give a step
// of 3.
TEST(Conversion, SampleTransferReplies) {
    using Kind = SampleReply::Kind;
    struct Case {
        const char* reply;
        Kind kind;
        uint8_t address;
        RawReading raw;
        bool wellFormed;
        uint8_t step;
    } cases[] = {
        {"04ABC0", Kind::Sample, 0x04, {0xAB, 0xC0}, true, 2},
        {"FF0010xy", Kind::Sample, 0xFF, {0x00, 0x10}, true, 3},
        {"0400100", Kind::Sample, 0x04, {0x00, 0x10}, false, 2},
        {"zz1234", Kind::Sample, 0x00, {0x12, 0x34}, false, 2},
        {"04AB\"0", Kind::Sample, 0x04, {0xAB, 0x00}, false, 2},
        {"04ABC", Kind::TooShort, 0, {}, false, 2},
        {"", Kind::TooShort, 0, {}, false, 2},
        {"04.BC0", Kind::EndOfData, 0, {}, false, 2},
        {".", Kind::EndOfData, 0, {}, false, 2},
    };
    for (const Case& c : cases) {
        const SampleReply parsed = ParseSampleReply(c.reply);
        EXPECT_EQ(parsed.kind, c.kind) << c.reply;
        // For the other kinds the table holds mere fillers in the remaining columns, so they are
        // not compared.
        if (c.kind != Kind::Sample)
            continue;
        EXPECT_EQ(parsed.address, c.address) << c.reply;
        EXPECT_EQ(parsed.raw, c.raw) << c.reply;
        EXPECT_EQ(parsed.wellFormed, c.wellFormed) << c.reply;
        EXPECT_EQ(parsed.step, c.step) << c.reply;
    }
}

TEST_F(PanelFixture, ControlBytesAreSentAndTheSettingsFollow) {
    // The numbers are item indexes of the five fields in order. Item 7 of the second is ch7, and
    // the byte is 1 111 0 0 01, or 0xF1.
    Select({0, 7, 0, 0, 1});
    // Searched for and not compared whole, so bytes sent while the fields are still being set do
    // not matter.
    EXPECT_NE(port->written.find("XXF1"), std::string::npos) << port->written;
    EXPECT_EQ(CurrentChannel, 7);
    EXPECT_TRUE(BipolarMode);
    EXPECT_EQ(MinPossibleCode, -2048);
    EXPECT_EQ(MaxPossibleCode, 2047);

    port->written.clear();
    MainForm->menuInputCH[5]->trigger();
    EXPECT_EQ(MainForm->ComboBox2->currentText(), "110 ch5");
    EXPECT_NE(port->written.find("XXE1"), std::string::npos) << port->written; // 1 110 0 0 01

    Select({0, 0, 1, 1, 3});
    port->written.clear();
    MainForm->menuInputCH[5]->trigger();
    // Compared whole: choosing a channel from the menu sends exactly one byte, here 1 110 1 1 11.
    // The other four fields keep what was selected before.
    EXPECT_EQ(port->written, "XXEF");
    EXPECT_EQ(CurrentChannel, 5);
    EXPECT_FALSE(BipolarMode);
    EXPECT_EQ(MinPossibleCode, 0);

    port->written.clear();
    MainForm->menuInputScanAll1->trigger();
    EXPECT_EQ(MainForm->ComboBox2->currentText(), "000 scan");
    // This is the byte ch0 would give too, 1 000 1 1 11. Scanning is told from reading ch0 by the
    // text of the field alone, which is why ScanMode is checked apart from the byte.
    EXPECT_EQ(port->written, "XX8F");
    EXPECT_TRUE(ScanMode);
    EXPECT_EQ(CurrentChannel, 5); // the scan item names no channel

    // A typed channel outside 0 to 7 keeps the one in use.
    MainForm->ComboBox2->setEditText("000 ch9");
    MainForm->CtrlWordComboBoxChange(MainForm->ComboBox2);
    EXPECT_EQ(CurrentChannel, 5);
    // The text no longer says "scan", so scanning ends even though the channel named is refused.
    EXPECT_FALSE(ScanMode);
}

// The same reply is read in both modes, so the difference in the labels comes from the settings
// alone. The graph stores the signed code in bipolar mode, not the raw bits.
TEST_F(PanelFixture, SingleReadShowsCodeVoltsAndGraph) {
    Select({0, 2, 0, 1, 3}); // ch2, bipolar
    Read("8000");
    EXPECT_EQ(MainForm->StatusLabel->text(), " ");
    EXPECT_EQ(CodeLabels[2]->text(), "-2048");
    EXPECT_EQ(VoltLabels[2]->text(), "<-2.0480V");
    EXPECT_TRUE(GraphForm->Painter->Channel(2).Enabled);
    EXPECT_EQ(GraphForm->Painter->Channel(2).Data[0], -2048);

    Select({0, 2, 1, 1, 3}); // unipolar
    Read("8000");
    EXPECT_EQ(CodeLabels[2]->text(), "2048");
    EXPECT_EQ(VoltLabels[2]->text(), "  2.0480V");
    Read("0010");
    EXPECT_EQ(CodeLabels[2]->text(), "1");
    Read("000F");
    EXPECT_EQ(CodeLabels[2]->text(), "0");
}

TEST_F(PanelFixture, ScanReadFillsEveryRowOnlyForFortyCharacters) {
    MainForm->menuInputScanAll1Click();
    std::string reply;
    for (int k = 0; k < 8; ++k)
        reply += ReplyOf(100 * (k + 1)) + ",";
    // The scripted port answers the query letter with its echo, the reply and a closing ">". Only
    // the part between them counts towards the 40 characters.
    port->answers['A'] = "A" + reply + ">";
    MainForm->UpdateButtonClick();
    EXPECT_EQ(MainForm->StatusLabel->text(), " ");
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(CodeLabels[k]->text(), QString::number(100 * (k + 1)));
    // Filing the rows moves CurrentChannel along, and it ends at the last one.
    EXPECT_EQ(CurrentChannel, 7);
    // The statistics cover the channel chosen before the scan, and say so.
    EXPECT_EQ(MainForm->LabelStatistics->text(), "Statistics of CH0");
    EXPECT_EQ(MainForm->CodeMin->text(), "100");
    EXPECT_EQ(MainForm->CodeMax->text(), "100");
    EXPECT_FALSE(GraphForm->Painter->AutoScale());

    // One character too few and one too many, 39 and 41.
    for (const std::string& wrong : {reply.substr(0, 39), reply + "0"}) {
        // The reply is all zeros, so a row filled from it by mistake would show 0 and not the 100
        // left from the good scan.
        port->answers['A'] = "A" + std::string(wrong.size(), '0') + ">";
        // Set to a value that a scan does not end on: if the refused reply were processed, the
        // channel would be 7 afterwards.
        CurrentChannel = 3;
        MainForm->UpdateButtonClick();
        EXPECT_EQ(MainForm->StatusLabel->text(), "?") << wrong.size();
        EXPECT_EQ(CodeLabels[0]->text(), "100");
        EXPECT_EQ(CurrentChannel, 3);
    }
}

TEST_F(PanelFixture, WrongLengthIsIgnoredAndReadingGoesOn) {
    MainForm->AUTOREADcheckbox->setChecked(true);
    ASSERT_TRUE(MainForm->Timer1->isActive());
    Read(ReplyOf(1000));
    // The sum and the record number are kept to show that a refused reply enters neither the
    // statistics nor the graph.
    const double sum = MainForm->Queue().Sum();
    const unsigned record = GraphForm->Painter->ThisRecord();
    // No characters, two and five, where a single read needs four.
    for (const std::string& silent : {std::string(), std::string("12"), std::string("12345")}) {
        Read(silent);
        EXPECT_EQ(MainForm->StatusLabel->text(), "?") << silent;
        EXPECT_TRUE(MainForm->Timer1->isActive());
        EXPECT_EQ(MainForm->Queue().Sum(), sum);
        EXPECT_EQ(GraphForm->Painter->ThisRecord(), record);
    }
    port->answers.erase('R'); // a module that stays silent: only the echo comes
    MainForm->UpdateButtonClick();
    EXPECT_EQ(MainForm->StatusLabel->text(), "?");
    Read(ReplyOf(2000)); // and answers again
    EXPECT_EQ(MainForm->StatusLabel->text(), " ");
    EXPECT_EQ(CodeLabels[0]->text(), "2000");
    // Just one record further: the refused and silent reads before left no empty records in the
    // graph.
    EXPECT_EQ(GraphForm->Painter->ThisRecord(), record + 1);
    EXPECT_TRUE(MainForm->Timer1->isActive());
}

// The status label tells the outcomes apart: a space after a good read, "?" for a reply of the
// wrong length, "!" when the query itself fails. Only "!" ends automatic reading here; the test
// above shows "?" leaving the timer running.
TEST_F(PanelFixture, FailureStopsAutomaticReading) {
    Read(ReplyOf(1234));
    MainForm->AUTOREADcheckbox->setChecked(true);
    SerialForm->cbAppEnabled->setChecked(false); // AppQuery now answers FAILURE
    MainForm->UpdateButtonClick();
    EXPECT_EQ(MainForm->StatusLabel->text(), "!");
    EXPECT_FALSE(MainForm->Timer1->isActive());
    EXPECT_FALSE(MainForm->AUTOREADcheckbox->isChecked());
    // The last raw bytes are cleared on failure, but the row goes on showing the last good code.
    EXPECT_EQ(ReadingHigh, 0);
    EXPECT_EQ(ReadingLow, 0);
    EXPECT_EQ(CodeLabels[0]->text(), "1234");
    // A manual read that succeeds clears the status but leaves reading manual.
    SerialForm->cbAppEnabled->setChecked(true);
    Read(ReplyOf(1000));
    EXPECT_EQ(MainForm->StatusLabel->text(), " ");
    EXPECT_FALSE(MainForm->Timer1->isActive());
}

TEST_F(PanelFixture, QueueAveragesAndSmoothedCode) {
    Read(ReplyOf(1000));
    EXPECT_EQ(MainForm->VAvg->text(), " 0.1000V");
    EXPECT_EQ(MainForm->CodeRms->text(), " 0.3162V");
    EXPECT_EQ(MainForm->CodeAvg->text(), "50");
    Read(ReplyOf(1000));
    EXPECT_EQ(MainForm->VAvg->text(), " 0.2000V");
    EXPECT_EQ(MainForm->CodeAvg->text(), "97");
    Read(ReplyOf(1000));
    EXPECT_EQ(MainForm->CodeAvg->text(), "142");
    int readings = 3;
    // The bound of 200 ends the loop should the average never get there.
    while (MainForm->AverageCode < 981 && readings < 200) {
        Read(ReplyOf(1000));
        ++readings;
    }
    // Whole-number division makes the average settle short of the input. At 980 the step is 20/20
    // = 1, and at 981 it is 19/20 = 0, so 981 is final. Fractions kept between readings would
    // change both this count and the end value.
    EXPECT_EQ(readings, 88);
    Read(ReplyOf(1000));
    EXPECT_EQ(MainForm->CodeAvg->text(), "981");
    EXPECT_EQ(MainForm->VAvg->text(), " 1.0000V");
    // The zeros that the queue starts with count in the averages but not in the minimum.
    EXPECT_EQ(MainForm->CodeMin->text(), "1000");
    EXPECT_EQ(MainForm->VMax->text(), "  1.0000V");

    MainForm->ClearStatisticsButton->click();
    EXPECT_EQ(MainForm->CodeAvg->text(), "???");
    EXPECT_EQ(MainForm->VAvg->text(), "+?.???V");
    EXPECT_EQ(MainForm->CodeMin->text(), "???");
    // After a clear the first reading sets the averages outright. Nothing is diluted by zeros as
    // at the start, where the same reading gave 50 and 0.1 V.
    Read(ReplyOf(1000));
    EXPECT_EQ(MainForm->CodeAvg->text(), "1000");
    EXPECT_EQ(MainForm->VAvg->text(), " 1.0000V");
    EXPECT_EQ(MainForm->CodeRms->text(), " 1.0000V");
    EXPECT_EQ(MainForm->CodeMin->text(), "1000");
    EXPECT_EQ(MainForm->CodeMax->text(), "1000");

    MainForm->TareCheckBox->setChecked(true);
    EXPECT_EQ(MainForm->TareCheckBox->text(), "Tare Offset = 1000");
    Read(ReplyOf(1000));
    // The tare is subtracted from the code before the conversion to volts, 1000 - 1000 = 0. The
    // code label keeps showing the code as read.
    EXPECT_EQ(VoltLabels[0]->text(), "  0.0000V");
    EXPECT_EQ(CodeLabels[0]->text(), "1000");
    EXPECT_EQ(GraphForm->Painter->Channel(0).Data[int(GraphForm->Painter->ThisRecord()) - 1], 1000);
    MainForm->TareCheckBox->setChecked(false);
    EXPECT_EQ(MainForm->TareCheckBox->text(), "Tare Offset = 0");
}

// Statistics and tare belong to one channel: a scan's other channels do not mix
// into them, a change of channel starts them afresh, and a tare taken on one
// channel shifts that channel's voltages only.
TEST_F(PanelFixture, StatisticsAndTareArePerChannel) {
    std::string scan;
    // Each channel gets its own code, 500 for CH0, 1250 for CH3 and 1750 for CH5, so a value that
    // strays into another channel's statistics or row shows at once.
    for (int k = 0; k < 8; ++k)
        scan += ReplyOf(500 + 250 * k) + ",";
    port->answers['A'] = "A" + scan + ">";
    MainForm->menuInputScanAll1->trigger();
    // Twenty scans are more than the ten places of the queue, so the average rests on full data.
    for (int i = 0; i < 20; ++i)
        MainForm->UpdateButton->click();
    EXPECT_EQ(MainForm->LabelStatistics->text(), "Statistics of CH0");
    EXPECT_EQ(MainForm->CodeMin->text(), "500");
    EXPECT_EQ(MainForm->CodeMax->text(), "500");
    EXPECT_EQ(MainForm->VAvg->text(), " 0.5000V");

    MainForm->menuInputCH[3]->trigger();
    EXPECT_EQ(MainForm->LabelStatistics->text(), "Statistics of CH3");
    EXPECT_EQ(MainForm->CodeAvg->text(), "???"); // nothing of CH0 is left
    Answer(ReplyOf(1250));
    // Three readings give the exact average only because the first one after the change of channel
    // sets it. Starting from 0, the first would give 1250/20 = 62.
    for (int i = 0; i < 3; ++i)
        MainForm->UpdateButton->click();
    EXPECT_EQ(MainForm->CodeAvg->text(), "1250");
    EXPECT_EQ(MainForm->VAvg->text(), " 1.2500V");
    EXPECT_EQ(MainForm->CodeRms->text(), " 1.2500V");
    EXPECT_EQ(MainForm->CodeMin->text(), "1250");
    EXPECT_EQ(MainForm->CodeMax->text(), "1250");

    MainForm->TareCheckBox->click();
    EXPECT_EQ(MainForm->TareCheckBox->text(), "Tare Offset = 1250");
    MainForm->UpdateButton->click();
    EXPECT_EQ(VoltLabels[3]->text(), "  0.0000V");
    // Volts taken before the tare no longer weigh in: three old values of 1.25 V and one of 0
    // would average 0.9375 V.
    EXPECT_EQ(MainForm->VAvg->text(), " 0.0000V");

    // Back to scanning: CH3 keeps its tare, the others read as they are.
    MainForm->menuInputScanAll1->trigger();
    MainForm->UpdateButton->click();
    EXPECT_EQ(VoltLabels[3]->text(), "  0.0000V");
    EXPECT_EQ(VoltLabels[5]->text(), "  1.7500V");
    EXPECT_EQ(MainForm->LabelStatistics->text(), "Statistics of CH3");
    // The scan also carried codes up to 500 + 250 * 7 = 2250, and none of them reached the maximum
    // of CH3.
    EXPECT_EQ(MainForm->CodeMax->text(), "1250");

    // Another channel shows its own tare, none; CH3's comes back with it.
    MainForm->menuInputCH[5]->trigger();
    EXPECT_FALSE(MainForm->TareCheckBox->isChecked());
    EXPECT_EQ(MainForm->TareCheckBox->text(), "Tare Offset = 0");
    MainForm->menuInputCH[3]->trigger();
    EXPECT_TRUE(MainForm->TareCheckBox->isChecked());
    EXPECT_EQ(MainForm->TareCheckBox->text(), "Tare Offset = 1250");
}

TEST_F(PanelFixture, ReferenceVoltageField) {
    // The trailing unit is dropped, and the field is rewritten with the number alone.
    MainForm->VrefEdit->setText("4.5V");
    MainForm->SetVrefButton->click();
    EXPECT_DOUBLE_EQ(Vref, 4.5);
    EXPECT_EQ(MainForm->VrefEdit->text(), "4.5");
    Read(ReplyOf(1000));
    EXPECT_EQ(VoltLabels[0]->text(), QString::asprintf(" %7.4fV", 1000 * 4.5 / 4096));

    MainForm->VrefEdit->setText("abc");
    MainForm->SetVrefButton->click();
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::ShownMessageBoxes()[0].text, "VREF Voltage field should contain a number.");
    EXPECT_EQ(MainForm->VrefEdit->text(), "4.096");
    EXPECT_DOUBLE_EQ(Vref, 4.5);
}

// Enter in the field sets the reference as the button does; a reference outside
// 0.5 ... 10 V is refused and the one in use stays, shown in the field.
TEST_F(PanelFixture, ReferenceVoltageOnEnterWithinItsRange) {
    struct Case {
        const char* typed;
        double vref; // in use afterwards
        bool refused;
    } cases[] = {{"4.5", 4.5, false},  {"-1e9", 4.5, true}, {"0.49", 4.5, true},
                 {"10.01", 4.5, true}, {"1e9", 4.5, true},  {"0", 4.5, true},
                 {"0.5V", 0.5, false}, {"10", 10.0, false}, {"2.048", 2.048, false}};
    for (const Case& c : cases) {
        // Shown boxes pile up in one list, so it is emptied for each case before they are counted.
        platform::ShownMessageBoxes().clear();
        MainForm->VrefEdit->clear();
        QTest::keyClicks(MainForm->VrefEdit, c.typed);
        QTest::keyClick(MainForm->VrefEdit, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(Vref, c.vref) << c.typed;
        if (c.refused) {
            ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u) << c.typed;
            EXPECT_EQ(platform::ShownMessageBoxes()[0].text,
                      "VREF Voltage should be from 0.5 to 10 V.");
            // After a refusal the field is written with three decimals, so 4.5 comes back as
            // "4.500".
            EXPECT_EQ(MainForm->VrefEdit->text(), QString::asprintf("%5.3f", c.vref)) << c.typed;
        } else {
            EXPECT_TRUE(platform::ShownMessageBoxes().empty()) << c.typed;
        }
    }
    // The voltages shown stay within the labels' room.
    Read(ReplyOf(4095));
    // 4095 is the top code, hence the ">" in front. 4095 * 2.048 / 4096 is 2.0475 V.
    EXPECT_EQ(VoltLabels[0]->text(), ">" + QString::asprintf("%7.4fV", 4095 * 2.048 / 4096));
}

TEST_F(PanelFixture, RateDropDownSetsTheInterval) {
    // Both ends of the allowed range and a value between them.
    for (const char* text : {"60", "60000", "250"}) {
        MainForm->UpdateRateComboBox->setCurrentText(text);
        MainForm->UpdateRateComboBoxChange();
        EXPECT_EQ(MainForm->Timer1->interval(), QString(text).toInt()) << text;
        EXPECT_EQ(MainForm->UpdateRateComboBox->currentText(), text);
    }
}

// Typed text that is not an interval from 60 ms to 60 s is refused when the field
// is left with Enter: the interval in use stays and the field shows it again.
TEST_F(PanelFixture, TypedRateOutsideItsRangeIsRefused) {
    // Shown and focused, as the user types into it: completion works only there.
    MainForm->show();
    QApplication::setActiveWindow(MainForm);
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
    QLineEdit* field = MainForm->UpdateRateComboBox->lineEdit();
    field->setFocus();
    // Real key presses are sent, since setting the text directly would bypass the completion this
    // test is about. The old text is deleted first, or the new one would be added to it.
    auto type = [field](const char* text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    };
    type("250");
    // Every refusal below is measured against this interval, so the test stops if it was not
    // taken.
    ASSERT_EQ(MainForm->Timer1->interval(), 250);
    // "20" and the like begin an item ("200"): refused as typed, not completed to it.
    for (const char* text : {"abc", "59", "60001", "12.5", "-100", "", "20", "10", "5", "30"}) {
        platform::ShownMessageBoxes().clear();
        type(text);
        EXPECT_EQ(MainForm->Timer1->interval(), 250) << text;
        EXPECT_EQ(MainForm->UpdateRateComboBox->currentText(), "250") << text;
        // Exactly one box for each refusal. ASSERT guards the indexing on the next line.
        ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u) << text;
        EXPECT_EQ(platform::ShownMessageBoxes()[0].text,
                  "Read interval should be a whole number from 60 to 60000 msec.");
    }
    // Typed intervals are taken as typed, also where an item begins with them.
    for (const char* text : {"2000", "6000", "300", "100"}) {
        platform::ShownMessageBoxes().clear();
        type(text);
        EXPECT_EQ(MainForm->Timer1->interval(), QString(text).toInt()) << text;
        EXPECT_EQ(MainForm->UpdateRateComboBox->currentText(), text);
        EXPECT_TRUE(platform::ShownMessageBoxes().empty()) << text;
    }
}

// A control change that the painter's message pump delivers while a scan's values
// are processed takes effect after the scan: the next single reads are filed
// under the channel chosen, and the scan's own values under theirs.
TEST_F(PanelFixture, ControlChangeDuringAScanTakesEffectAfterIt) {
    struct Case {
        const char* name;
        std::function<void()> choose; // channel 3, as a user does it
    } cases[] = {
        {"typed",
         [] {
             QLineEdit* field = MainForm->ComboBox2->lineEdit();
             field->selectAll();
             QTest::keyClicks(field, "101 ch3");
         }},
        {"Input menu", [] { MainForm->menuInputCH[3]->trigger(); }},
    };
    std::string reply;
    for (int k = 0; k < 8; ++k)
        reply += ReplyOf(100 * (k + 1)) + ",";
    port->answers['A'] = "A" + reply + ">";
    for (const Case& c : cases) {
        MainForm->menuInputScanAll1->trigger();
        MainForm->UpdateButtonClick(); // a first record: later values are pumped
        bool delivered = false;
        // A zero timer fires as soon as messages are pumped. No event loop runs in the test
        // itself, so the change arrives inside the UpdateButtonClick below, in the middle of the
        // scan.
        QTimer::singleShot(0, MainForm, [&] {
            delivered = true;
            c.choose();
        });
        port->written.clear();
        MainForm->UpdateButtonClick();
        // Without this check the test could pass with the change never made during the scan.
        ASSERT_TRUE(delivered) << c.name;
        // The byte for ch3 (1 101 0 0 00 with the other fields at their first
        // items) went out after the scan query, not in the middle of it.
        EXPECT_EQ(port->written, "AXXD0") << c.name;
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(CodeLabels[k]->text(), QString::number(100 * (k + 1))) << c.name;
        EXPECT_FALSE(ScanMode) << c.name;
        OvGraphPainter* painter = GraphForm->Painter;
        // Two different codes, so that a label left from the first read cannot pass for the
        // second.
        for (int code : {1234, 1235}) {
            Read(ReplyOf(code));
            EXPECT_EQ(CodeLabels[3]->text(), QString::number(code)) << c.name;
            EXPECT_EQ(CodeLabels[7]->text(), "800") << c.name;
            const int record = int(painter->ThisRecord());
            EXPECT_EQ(painter->Channel(3).Data[record], code) << c.name;
            // Row 7 is checked because the scan ends on channel 7, and that is where a late
            // channel change would file the reading.
            EXPECT_NE(painter->Channel(7).Data[record], code) << c.name;
        }
    }
}

// A Read pressed while a read is in progress (the painter pumps messages) does
// not start a second read inside the first.
TEST_F(PanelFixture, ReadDuringAReadIsNotNested) {
    std::string reply;
    for (int k = 0; k < 8; ++k)
        reply += ReplyOf(100 * (k + 1)) + ",";
    port->answers['A'] = "A" + reply + ">";
    MainForm->menuInputScanAll1->trigger();
    // A first scan is needed, as messages are pumped only from the second record on.
    MainForm->UpdateButtonClick();
    QTimer::singleShot(0, MainForm, [] { MainForm->UpdateButton->click(); });
    const unsigned before = GraphForm->Painter->ThisRecord();
    port->written.clear();
    MainForm->UpdateButtonClick();
    // The inner click sends no query of its own, and none is made up for once the outer read is
    // done.
    EXPECT_EQ(std::count(port->written.begin(), port->written.end(), 'A'), 1) << port->written;
    // One scan makes one record for all eight channels, so a second read would show as two.
    EXPECT_EQ(GraphForm->Painter->ThisRecord(), before + 1);
}

} // namespace

namespace {

// The help window's "Open in browser" hands the page to the desktop by its command path.
TEST_F(PanelFixture, OpenInBrowserTriesThePageBesideTheProgram) {
    const std::string page =
        (std::filesystem::path(platform::ProgramFolder()) / "HELPFILE.HTM").string();
    struct Case {
        // As with WinExec, a result above 31 means success and a lower one is an error code. Error
        // 2 ends the tries only when the page itself was tried: in the last case "start" also
        // returns 2, and "explorer" still follows.
        std::vector<int> results; // of each try, in turn
        std::vector<std::string> tried;
        bool box;
    } cases[] = {
        {{33}, {page}, false},
        {{2}, {page}, true}, // a missing page: no further tries
        {{11, 33}, {page, "start " + page}, false},
        {{11, 2, 5}, {page, "start " + page, "explorer " + page}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> tried;
        auto previous = platform::SetCommandRunner([&](const std::string& line, int) {
            // The number of tries so far picks the result, so it must be read before the line is
            // added.
            const int result = c.results[tried.size()];
            tried.push_back(line);
            platform::SetLastError(result > 31 ? 0 : uint32_t(result));
            return result;
        });
        platform::ShownMessageBoxes().clear();
        QTest::mouseClick(MainForm->HelpWindow->ButtonOpenInBrowser, Qt::LeftButton);
        // Put back before the checks, because a failing ASSERT leaves the test at once and the
        // runner refers to locals of this loop.
        platform::SetCommandRunner(previous);
        EXPECT_EQ(tried, c.tried);
        ASSERT_EQ(platform::ShownMessageBoxes().size(), c.box ? 1u : 0u);
        if (c.box) {
            // The box names the last command tried and its error, not the first: 5 and the
            // "explorer" line in the last case.
            const uint32_t error = uint32_t(c.results.back());
            EXPECT_EQ(platform::ShownMessageBoxes()[0].text,
                      QString("%1\nError %2: %3")
                          .arg(QString::fromStdString(c.tried.back()))
                          .arg(error)
                          .arg(QString::fromStdString(platform::SystemErrorText(error))));
        }
    }
}

TEST_F(PanelFixture, MissingHelpPageIsReportedWithTheFileLookedFor) {
    std::vector<std::string> tried;
    // The runner stands in only to catch a call. It would report success, so nothing but the list
    // shows whether an outside program was started. The test needs a program folder without
    // HELPFILE.HTM.
    auto previous = platform::SetCommandRunner([&](const std::string& line, int) {
        tried.push_back(line);
        return 33;
    });
    MainForm->menuHelpIndex->trigger();
    platform::SetCommandRunner(previous);
    EXPECT_TRUE(tried.empty()); // no outside program
    EXPECT_FALSE(MainForm->HelpWindow->isVisible());
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    EXPECT_TRUE(platform::ShownMessageBoxes()[0].text.endsWith(
        "HELPFILE.HTM\nError 2: The system cannot find the file specified."))
        << platform::ShownMessageBoxes()[0].text.toStdString();
}

TEST_F(PanelFixture, AboutNamesTheBuildAndTheToolchain) {
    MainForm->menuHelpAbout->trigger();
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    const QString text = platform::ShownMessageBoxes()[0].text;
    // __DATE__ is the day this test was compiled, so the panel must have been built on the same
    // day for the texts to match.
    EXPECT_TRUE(text.startsWith(QString("QDC7316 Evaluation Software\nLast compiled ") + __DATE__))
        << text.toStdString();
    EXPECT_TRUE(text.contains(" under GCC ") || text.contains(" under Clang "))
        << text.toStdString();
    EXPECT_EQ(platform::ShownMessageBoxes()[0].caption, "QDC7316 Evaluation Kit");
}

TEST_F(PanelFixture, SamplingNeedsOneChannel) {
    MainForm->menuInputScanAll1Click();
    MainForm->AUTOREADcheckbox->setChecked(true);
    MainForm->menuSample1->trigger();
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::ShownMessageBoxes()[0].text,
              "Sampling supports only one channel at a time.");
    EXPECT_EQ(platform::ShownMessageBoxes()[0].caption, "Orvex");
    EXPECT_TRUE(MainForm->Timer1->isActive()); // reading goes on
}

TEST_F(PanelFixture, ViewMenuTicksAndToggles) {
    GraphForm->hide();
    // Opening the View menu brings the tick in line with the window, so it is called before each
    // look at the tick. Triggering the item shows or hides the graph.
    MainForm->menuView1Click();
    EXPECT_FALSE(MainForm->menuViewRealtimeGraph1->isChecked());
    MainForm->menuViewRealtimeGraph1->trigger();
    EXPECT_TRUE(GraphForm->isVisible());
    MainForm->menuView1Click();
    EXPECT_TRUE(MainForm->menuViewRealtimeGraph1->isChecked());
    MainForm->menuViewRealtimeGraph1->trigger();
    EXPECT_FALSE(GraphForm->isVisible());
}

TEST_F(PanelFixture, ChannelColourFromTheDialog) {
    MainForm->AUTOREADcheckbox->setChecked(true);
    // The answerer captures this by reference, so resetting it later turns the same answerer into
    // one that cancels.
    std::optional<QColor> answer = QColor(10, 20, 30);
    QColor offered;
    auto previous = platform::SetColorAnswerer([&](const QColor& initial) {
        offered = initial;
        EXPECT_FALSE(MainForm->Timer1->isActive()); // paused while the dialog is open
        return answer;
    });
    MainForm->menuColorCH[0]->trigger();
    // The dialog starts from the colour the channel has now, still the standard one.
    EXPECT_EQ(offered, StandardPlotColor(0));
    EXPECT_EQ(GraphForm->Painter->Channel(0).PlotColor, QColor(10, 20, 30));
    EXPECT_EQ(VoltLabels[0]->palette().color(QPalette::WindowText), QColor(10, 20, 30));
    EXPECT_TRUE(MainForm->Timer1->isActive());
    answer.reset(); // cancelled: nothing changes
    MainForm->menuColorCH[0]->trigger();
    EXPECT_EQ(GraphForm->Painter->Channel(0).PlotColor, QColor(10, 20, 30));
    // Restored before the test ends, since the answerer refers to its locals.
    platform::SetColorAnswerer(previous);
    MainForm->menuColorsStandard1->trigger();
    EXPECT_EQ(CodeLabels[0]->palette().color(QPalette::WindowText), StandardPlotColor(0));
}

} // namespace
