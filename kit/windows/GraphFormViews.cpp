// The graph window's views of its records: time domain, histogram, table,
// and the Analysis window.
#include "GraphForm.h"

#include "AnalysisForm.h"
#include "AppSettings.h"
#include "AxisBand.h"
#include "GraphAnalysisSource.h"
#include "GraphPainter.h"
#include "TimerPause.h"
#include "WindowPlacement.h"

#include <memory>

void TGraphForm::SwitchView(QToolButton* own, bool panZoom, bool scrollBar,
                            void (TGraphForm::*show)()) {
    TimerPause pause;
    for (QToolButton* view : {ToolButtonTimeDomain, ToolButtonHistogram, ToolButtonTable})
        if (view != own)
            view->setChecked(false);
    for (QToolButton* button :
         {ToolButtonXpanL, ToolButtonXexpand, ToolButtonXcontract, ToolButtonXpanR, ToolButtonYpanU,
          ToolButtonYexpand, ToolButtonYcontract, ToolButtonYpanD})
        button->setEnabled(panZoom);
    ScrollBar1->setVisible(scrollBar);
    // The table has no axes: their bands would only take its room.
    YAxisBand->setVisible(panZoom);
    XAxisBand->setVisible(panZoom);
    (this->*show)();
    ScaleChange(own);
    own->setChecked(false);
}

void TGraphForm::ShowTimeDomainView() {
    Painter->ShowTimeDomain();
    Painter->AutoScaleNow();
}

void TGraphForm::ShowHistogramView() {
    Painter->ShowHistogram();
}

void TGraphForm::ShowTableView() {
    const int row = Painter->FirstVisibleTableRow();
    ScrollBar1->setRange(0, int(std::min<unsigned>(Painter->NumRecords(), INT_MAX)) - 1);
    ScrollBar1->setSingleStep(1);
    ScrollBar1->setPageStep(10);
    ScrollBar1->setValue(row);
    Painter->ShowTable();
}

void TGraphForm::ToolButtonTimeDomainClick(QObject*) {
    SwitchView(ToolButtonTimeDomain, true, false, &TGraphForm::ShowTimeDomainView);
}

void TGraphForm::ToolButtonHistogramClick(QObject*) {
    SwitchView(ToolButtonHistogram, true, false, &TGraphForm::ShowHistogramView);
}

void TGraphForm::ToolButtonTableClick(QObject*) {
    SwitchView(ToolButtonTable, false, true, &TGraphForm::ShowTableView);
}

void TGraphForm::MenuAnalysisClick(QObject*) {
    ShowGraphAnalysis(this);
}

TAnalysisForm* ShowGraphAnalysis(TGraphForm* graph) {
    auto* form = graph->findChild<TAnalysisForm*>(QString(), Qt::FindDirectChildrenOnly);
    const bool made = !form;
    if (made) {
        form = new TAnalysisForm(graph, std::make_unique<GraphAnalysisSource>(*graph));
        AppSettings::LoadWindowGeometry(*form, "Analysis");
    }
    form->RefreshRecords();
    if (made && !AppSettings::WindowGeometryRestored("Analysis")) {
        // Placed at the size that its figures and notes need, not the size it
        // was made with: grown after showing, it would reach past the screen.
        form->ensurePolished();
        form->resize(form->size().expandedTo(form->minimumSizeHint()));
        WindowPlacement::PlaceBesideMainWindow(*form);
    }
    if (made)
        WindowPlacement::KeepOnScreenWhenGrown(*form);
    form->show();
    WindowPlacement::KeepOnScreen(*form); // at its shown size
    form->raise();
    form->activateWindow();
    return form;
}
