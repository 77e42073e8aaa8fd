// The Analysis window of a graph window: the spectrum figures and the
// code-density test of one channel's records in time order, with a spectrum,
// DNL, INL and time plot, each of which can be saved as PNG or SVG, and the
// figures as CSV. One per graph window, opened from its "Analysis..." item.
#pragma once
#include "AnalysisPlot.h"
#include "CodeDensity.h"
#include "ToneAnalysis.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <map>
#include <string>
#include <vector>

class TGraphForm;

class TAnalysisForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TAnalysisForm(TGraphForm* graph);

    // Takes the graph window's records again (they may have grown) and analyses them.
    void RefreshRecords();
    // Analyses the records taken with the present settings.
    void Analyze();

    // The sample rate a graph window's records were taken at: the rate its
    // caption names (a sampling run), else the main window's reading interval.
    static double GraphSampleRate(const TGraphForm& graph);

    void btnRefreshClick(QObject* sender = nullptr);
    void MenuFileSavePngClick(QObject* sender = nullptr);
    void MenuFileSaveSvgClick(QObject* sender = nullptr);
    void MenuFileSaveCsvClick(QObject* sender = nullptr);

    // The saves without their dialogs; false after a message box naming the reason.
    bool SavePlotPng(const QString& fileName);
    bool SavePlotSvg(const QString& fileName);
    bool SaveFiguresCsv(const QString& fileName);
    // The plot on the tab shown.
    AnalysisPlot* CurrentPlot() const;

    const analysis::Spectrum& SpectrumResult() const { return FSpectrum; }
    const analysis::CodeDensity& DensityResult() const { return FDensity; }
    const std::vector<double>& Record() const { return FRecord; }
    // The figure's text as shown, by its command-line name.
    QString FigureShown(const std::string& name) const;

    static constexpr QSize ExportSize{960, 600};

    TGraphForm* Graph;
    QComboBox* cbxChannel;
    QDoubleSpinBox* SpinSampleRate;
    QComboBox* cbxWindow;
    QSpinBox* SpinHarmonics;
    QComboBox* cbxInput;
    QPushButton* btnRefresh;
    QTabWidget* TabPlots;
    AnalysisPlot* PlotSpectrum;
    AnalysisPlot* PlotDnl;
    AnalysisPlot* PlotInl;
    AnalysisPlot* PlotTime;
    QLabel* LabelDensity;
    QLabel* LabelSamplesNeeded;
    QMenu* MenuFile;
    QAction* MenuFileSavePng;
    QAction* MenuFileSaveSvg;
    QAction* MenuFileSaveCsv;
    QAction* MenuFileClose;

private:
    QWidget* BuildSettings();
    QWidget* BuildFigures();
    void BuildMenus();
    void ShowFigures();
    void PlotSpectrumResult();
    void PlotDensityResult();
    void PlotRecord();
    QString SuggestedName(const QString& what) const;

    std::vector<double> FRecord;
    analysis::Spectrum FSpectrum;
    analysis::CodeDensity FDensity;
    std::map<std::string, QLabel*> FFigureLabels;
    QLabel* FThdCaption = nullptr;
};

// Brings up the graph window's Analysis window, made the first time, with the
// window's present records.
TAnalysisForm* ShowAnalysisForm(TGraphForm* graph);
