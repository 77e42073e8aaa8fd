// The graph window's channel buttons, statistics fields and options.
#include "GraphForm.h"

#include "ChannelIcon.h"
#include "GraphPainter.h"
#include "TimerPause.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The painter's row flags in the order of the table-row buttons.
constexpr std::array<bool OvGraphPainter::*, TGraphForm::TableRowCount> TableRowFlags{
    &OvGraphPainter::ShowRowMin,  &OvGraphPainter::ShowRowMax,
    &OvGraphPainter::ShowRowSpan, &OvGraphPainter::ShowRowN,
    &OvGraphPainter::ShowRowSum,  &OvGraphPainter::ShowRowSumSquares,
    &OvGraphPainter::ShowRowMean, &OvGraphPainter::ShowRowStdDev,
    &OvGraphPainter::ShowRowRms};

// "%d" of a value truncated toward zero.
QString TruncatedText(double value) {
    // NaN must be caught first: it passes through std::clamp unchanged, and converting it to an
    // integer is undefined.
    if (std::isnan(value))
        return "0";
    // Clamping before the cast keeps huge values and infinities within int's range; -3.7 gives
    // "-3", not "-4".
    return QString::number(qint64(std::trunc(std::clamp(value, double(INT_MIN), double(INT_MAX)))));
}

QString FixedText(double value) {
    return QString::asprintf("%1.6f", value);
}

} // namespace

// Works on the toolbar's action because a toolbar shows and hides its widgets through their
// actions. The index is not checked: channel must be 0 to 19.
void TGraphForm::ShowChannelButton(int channel, bool shown) {
    FChannelActions[channel]->setVisible(shown);
}

// Reads the action's own flag, so the answer does not depend on whether the window is on screen.
bool TGraphForm::ChannelButtonShown(int channel) const {
    return FChannelActions[channel]->isVisible();
}

void TGraphForm::PressChannelButton(int channel) {
    ToolButtonChannel[channel]->setChecked(true);
    ShowChannelButton(channel, true);
    RefreshChannelIcon(channel);
}

void TGraphForm::RefreshChannelIcon(int channel) {
    const QColor color = Painter->DisplayOrvTape()->PlotColorOf(channel);
    // An unset entry holds an invalid QColor, which equals no valid colour, so the first call
    // builds the icon; later calls rebuild it only when the plot colour changes.
    if (color == FChannelIconColors[channel])
        return;
    FChannelIconColors[channel] = color;
    ToolButtonChannel[channel]->setIcon(ChannelIcon(channel, color));
}

void TGraphForm::ToolButtonChannelClick(int channel) {
    // The button already has its new state here, so it is copied to the painter before the redraw.
    Painter->Channel(channel).Enabled = ToolButtonChannel[channel]->isChecked();
    Painter->UpdatePlot();
    ScaleChange(ToolButtonChannel[channel]);
}

void TGraphForm::MenuOptionsShowAllChannelButtonsClick(QObject*) {
    ShowChannelButton(0, true);
    // Channels beyond the painter's count are hidden: with 3 channels, buttons 0 to 2 show and 3
    // to 19 do not. Button 0 stays even with no channels.
    for (int k = 1; k < ChannelButtonCount; ++k)
        ShowChannelButton(k, Painter->NumChannels() > k);
}

// Goes by the pressed state, not by data: a channel switched off by hand loses its button too.
void TGraphForm::MenuOptionsHideUnusedChannelButtonsClick(QObject*) {
    for (int k = 0; k < ChannelButtonCount; ++k)
        ShowChannelButton(k, ToolButtonChannel[k]->isChecked());
}

void TGraphForm::MenuOptionsClearDataClick(QObject*) {
    Painter->ClearData();
    ReadTimes.Clear(); // no time of a cleared reading may pass for a new one's
    for (QToolButton* button : ToolButtonChannel)
        button->setChecked(false);
}

void TGraphForm::btnMinCodeClick(QObject*) {
    Painter->UpdateOverallMinMax();
    ShowMinMaxFields();
}

void TGraphForm::ShowMinMaxFields() {
    // Empty while the graph holds no reading to take them from.
    const bool known = Painter->OverallMinMaxKnown;
    EditMinCode->setText(known ? TruncatedText(Painter->OverallMin) : QString());
    EditMaxCode->setText(known ? TruncatedText(Painter->OverallMax) : QString());
}

void TGraphForm::btnMaxCodeClick(QObject* sender) {
    btnMinCodeClick(sender);
}

// One update yields both figures, so the Mean and StdDev buttons share this handler; with no
// readings both fields are emptied.
void TGraphForm::btnMeanCodeClick(QObject*) {
    Painter->UpdateOverallStatistics();
    const bool any = Painter->OverallN > 0;
    EditMeanCode->setText(any ? FixedText(Painter->OverallMean) : QString());
    EditStdDevCode->setText(any ? FixedText(Painter->OverallStdDev) : QString());
}

void TGraphForm::btnStdDevCodeClick(QObject* sender) {
    btnMeanCodeClick(sender);
}

void TGraphForm::ToolButtonTableRowClick(int row) {
    // The table shows the change at its next repaint.
    TableRowShown(row) = FTableRowButtons[row]->isChecked();
    ScaleChange(FTableRowButtons[row]);
}

void TGraphForm::MenuOptionsClick(QObject*) {
    MenuOptionsAutoScale->setChecked(Painter->AutoScale());
    MenuOptionsShowMinMax->setChecked(Painter->ShowMinMax());
}

void TGraphForm::MenuOptionsAutoScaleClick(QObject*) {
    // Flips the painter's own setting, then copies it back to the tick, so the two agree whatever
    // the click did to the tick.
    Painter->SetAutoScale(!Painter->AutoScale());
    MenuOptionsAutoScale->setChecked(Painter->AutoScale());
}

void TGraphForm::MenuOptionsShowMinMaxClick(QObject*) {
    // The menu has already reversed the tick.
    Painter->SetShowMinMax(MenuOptionsShowMinMax->isChecked());
}

void TGraphForm::MenuOptionsResetMinMaxClick(QObject*) {
    Painter->UpdateOverallMinMax();
}

void TGraphForm::ToolButtonHeaderLineClick(QObject*) {
    // The flag is shared, so this changes the choice for every graph window.
    IncludeHeaderLine = ToolButtonHeaderLine->isChecked();
}

void TGraphForm::ToolButtonLineNumbersClick(QObject*) {
    IncludeLineNumbers = ToolButtonLineNumbers->isChecked();
}

// Returns a reference into the painter, so assigning to it sets the flag: row 3 reaches ShowRowN.
// Row must be 0 to 8.
bool& TGraphForm::TableRowShown(int row) {
    return Painter->*TableRowFlags[row];
}
