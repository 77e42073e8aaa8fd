/*
 * Routes readings to one of two global graph windows and builds such a window around a single
 * painter. A reading is stored through the painter first, then widens the overall range if its
 * channel's range exceeds it. The window's scale and sub-LSB setters write through to the painter,
 * so it has to exist before they run.
 */
#include "GraphForm.h"

#include "ConverterSettings.h"
#include "Exception.h"
#include "GraphPainter.h"

#include <QVBoxLayout>

#include <cmath>

TGraphForm* GraphForm = nullptr;
TGraphForm* UploadGraphForm = nullptr;
bool RouteToUploadGraph = false;
bool IncludeHeaderLine = false;
bool IncludeLineNumbers = false;

void Graph_Data_Point(unsigned channel, long value) {
    TGraphForm* target = RouteToUploadGraph ? UploadGraphForm : GraphForm;
    if (!target)
        throw Exception("null Target graph in Graph_Data_Point");
    OvGraphPainter* painter = target->Painter;
    painter->DataPointCh(channel, value);
    // The overall range is only widened here; the statistics commands recompute it.
    GraphChannel& c = painter->Channel(int(channel));
    // Has to follow DataPointCh, so that the new value counts in the channel's range before that
    // is compared with the overall one.
    ComputeMinMax(c);
    if (painter->OverallMin > c.Min)
        painter->OverallMin = c.Min;
    if (painter->OverallMax < c.Max)
        painter->OverallMax = c.Max;
}

TGraphForm::TGraphForm(QWidget* owner) : QMainWindow(owner, Qt::Window) {
    setObjectName("GraphForm");
    setWindowTitle("Real Time Data");
    resize(586, 334);
    move(3, 3);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    setCentralWidget(Panel1);
    Painter = new OvGraphPainter(Panel1, 1, 64);
    auto* fill = new QVBoxLayout(Panel1);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(Painter);

    SetHomeScales();
    for (int n = 0; n < Painter->NumChannels(); ++n)
        Painter->Channel(n).Enabled = false;
    Unsaved = false;
}

TGraphForm::~TGraphForm() = default;

void TGraphForm::SetHomeScales() {
    const double span = MaxPossibleCode - MinPossibleCode;
    // Truncation goes toward zero: codes 0 to 4095 give a margin of 81.9, so the bottom is -81 and
    // the top 4176.
    Painter->SetYBottom(int(std::trunc(MinPossibleCode - 0.02 * span)));
    Painter->SetYTop(int(std::trunc(MaxPossibleCode + 0.02 * span)));
    Painter->SetXLeft(0);
    Painter->SetXRight(int(Painter->NumRecords()));
}

void TGraphForm::ScaleChange(QObject*) {}

// The count is held both here and in the painter; assigning SubLsbCount directly would leave the
// painter on the old value.
void TGraphForm::SetSubLsbs(int n) {
    SubLsbCount = n;
    Painter->SetSubLsbs(n);
}
