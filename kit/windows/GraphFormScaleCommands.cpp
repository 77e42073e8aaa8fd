// The graph window's scale commands: pan, zoom, home, fit, grid, record
// length and sub-LSBs.
#include "GraphForm.h"

#include "GraphPainter.h"

#include <QToolButton>

void TGraphForm::FinishScaleCommand(QToolButton* button) {
    Painter->UpdatePlot();
    ScaleChange(button);
    button->setChecked(false);
}

void TGraphForm::ToolButtonXpanLClick(QObject*) {
    Painter->SetXLeft(Painter->XLeft() + (Painter->XLeft() - Painter->XRight()) / 3);
    FinishScaleCommand(ToolButtonXpanL);
}

void TGraphForm::ToolButtonXpanRClick(QObject*) {
    Painter->SetXLeft(Painter->XLeft() - (Painter->XLeft() - Painter->XRight()) / 3);
    FinishScaleCommand(ToolButtonXpanR);
}

void TGraphForm::ToolButtonYpanUClick(QObject*) {
    Painter->SetYBottom(Painter->YBottom() + (Painter->YTop() - Painter->YBottom()) / 3);
    FinishScaleCommand(ToolButtonYpanU);
}

void TGraphForm::ToolButtonYpanDClick(QObject*) {
    Painter->SetYBottom(Painter->YBottom() - (Painter->YTop() - Painter->YBottom()) / 3);
    FinishScaleCommand(ToolButtonYpanD);
}

namespace {

// One axis of the plot, for the zoom commands.
struct Axis {
    int (OvGraphPainter::*Low)() const;
    int (OvGraphPainter::*High)() const;
    int (OvGraphPainter::*Scale)() const;
    void (OvGraphPainter::*SetLow)(int);
    void (OvGraphPainter::*SetScale)(int);
};
constexpr Axis XAxis{&OvGraphPainter::XLeft, &OvGraphPainter::XRight, &OvGraphPainter::XScale,
                     &OvGraphPainter::SetXLeft, &OvGraphPainter::SetXScale};
constexpr Axis YAxis{&OvGraphPainter::YBottom, &OvGraphPainter::YTop, &OvGraphPainter::YScale,
                     &OvGraphPainter::SetYBottom, &OvGraphPainter::SetYScale};

// Zooms by a factor of 5 about the centre of the view: only the left or
// bottom edge moves, the other follows from the scale.
void Zoom(OvGraphPainter& p, const Axis& axis, bool expand) {
    const int half = ((p.*axis.High)() - (p.*axis.Low)()) / 2;
    const int scale = (p.*axis.Scale)();
    if (expand)
        (p.*axis.SetScale)(scale > 5 ? scale / 5 : 1);
    else
        (p.*axis.SetScale)(scale * 5);
    const int newHalf = ((p.*axis.High)() - (p.*axis.Low)()) / 2;
    (p.*axis.SetLow)((p.*axis.Low)() - (newHalf - half));
}

} // namespace

void TGraphForm::ToolButtonXexpandClick(QObject*) {
    Zoom(*Painter, XAxis, true);
    FinishScaleCommand(ToolButtonXexpand);
}

void TGraphForm::ToolButtonXcontractClick(QObject*) {
    Zoom(*Painter, XAxis, false);
    FinishScaleCommand(ToolButtonXcontract);
}

void TGraphForm::ToolButtonYexpandClick(QObject*) {
    Zoom(*Painter, YAxis, true);
    FinishScaleCommand(ToolButtonYexpand);
}

void TGraphForm::ToolButtonYcontractClick(QObject*) {
    Zoom(*Painter, YAxis, false);
    FinishScaleCommand(ToolButtonYcontract);
}

void TGraphForm::ToolButtonHomeClick(QObject*) {
    // The histogram's scales are codes and counts: the time plot's would blank it.
    if (Painter->ViewMode == OvGraphPainter::HistogramView)
        Painter->FitHistogram();
    else
        SetHomeScales();
    FinishScaleCommand(ToolButtonHome);
}

void TGraphForm::ToolButtonXYexpandClick(QObject*) {
    if (Painter->ViewMode == OvGraphPainter::HistogramView)
        Painter->FitHistogram();
    else
        Painter->AutoScaleNow();
    ScaleChange(ToolButtonXYexpand);
    ToolButtonXYexpand->setChecked(false);
}

void TGraphForm::MenuOptionsLargerGridClick(QObject*) {
    const int size = Painter->GridSize();
    Painter->SetGridSize(2 * (size < 100 ? 2 * size : 100));
}

void TGraphForm::MenuOptionsSmallerGridClick(QObject*) {
    const int size = Painter->GridSize();
    Painter->SetGridSize(size > 5 ? std::max(5, size / 2) : 5);
}

void TGraphForm::MenuLengthClick(QObject*) {
    for (std::size_t i = 0; i < LengthChoices.size(); ++i)
        MenuLengthRecords[i]->setChecked(LengthChoices[i] == Painter->NumRecords());
}

void TGraphForm::MenuLengthRecordsClick(unsigned records) {
    Painter->SetNumRecords(records);
    Painter->SetThisRecord(0);
    Painter->SetXRight(int(records));
    MenuOptionsClearDataClick(this);
    // The axis shows the new length at once, and so must the labels; Min, Max
    // and the statistics start afresh with it.
    ScaleChange(this);
}

void TGraphForm::MenuSubLsbsClick(QObject*) {
    for (int n = 0; n < int(MenuSubLsbsCount.size()); ++n)
        MenuSubLsbsCount[n]->setChecked(n == SubLsbCount);
}

void TGraphForm::MenuSubLsbsCountClick(int count) {
    SetSubLsbs(count);
    Painter->AutoScaleNow();
    ScaleChange(this);
}
