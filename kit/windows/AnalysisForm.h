// The Analysis window of a graph window: the spectrum figures and the
// code-density test of one channel's records in time order, with a spectrum,
// DNL, INL and time plot, each of which can be saved as PNG or SVG, and the
// figures as CSV. One per graph window, opened from its "Analysis..." item;
// it reaches the graph only through an AnalysisSource. A record that joins
// several sampling runs is tested for code density as a whole, while its
// spectrum takes one run: the runs are not contiguous in time.
#pragma once
#include "AnalysisPlot.h"
#include "AnalysisSource.h"
#include "CodeDensity.h"
#include "SineFit.h"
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

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TAnalysisForm : public QMainWindow {
    Q_OBJECT
public:
    TAnalysisForm(QWidget* owner, std::unique_ptr<AnalysisSource> source);

    // Takes the source's records again (they may have grown) and analyses
    // them. The sample rate follows them (measured from the readings' times
    // where the source knows them) unless the user has set one.
    void RefreshRecords();
    // Analyses the records taken with the present settings.
    void Analyze();

    void btnRefreshClick(QObject* sender = nullptr);
    void MenuFileSavePngClick(QObject* sender = nullptr);
    void MenuFileSaveSvgClick(QObject* sender = nullptr);
    void MenuFileSaveCsvClick(QObject* sender = nullptr);
    void MenuFileSaveReportClick(QObject* sender = nullptr);

    // The saves without their dialogs; false after a message box naming the reason.
    bool SavePlotPng(const QString& fileName);
    bool SavePlotSvg(const QString& fileName);
    bool SaveFiguresCsv(const QString& fileName);
    // The characterisation page of the channel shown, over all its runs, with
    // the set-up the source knows; `given`: the sine the user gave as applied.
    bool SaveReport(const QString& fileName, const std::optional<report::AppliedSine>& given = {});
    // The plot on the tab shown.
    AnalysisPlot* CurrentPlot() const;

    const analysis::Spectrum& SpectrumResult() const { return FSpectrum; }
    const analysis::CodeDensity& DensityResult() const { return FDensity; }
    // The sine fitted to the spectrum's record, started from its fundamental.
    const analysis::SineFit& FitResult() const { return FFit; }
    const std::vector<double>& Record() const { return FRecord; }
    // The part of the record the spectrum was taken of: the run chosen.
    std::span<const double> SpectrumRecord() const;
    // The runs the record joins: 1 for a record of one run.
    int Runs() const;
    // Where the rate came from, and whether the readings came evenly.
    const QString& RateNote() const { return FRateNote; }
    // The figure's text as shown, by its command-line name.
    QString FigureShown(const std::string& name) const;

    static constexpr QSize ExportSize{960, 600};

    QComboBox* cbxChannel;
    QWidget* RunPanel; // the run's caption and box, shown only for several runs
    QSpinBox* SpinRun;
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
    QLabel* LabelNotes; // the rate's origin, the span of the tones, the spectrum's notes
    QMenu* MenuFile;
    QAction* MenuFileSavePng;
    QAction* MenuFileSaveSvg;
    QAction* MenuFileSaveCsv;
    QAction* MenuFileSaveReport;
    QAction* MenuFileClose;

private:
    QWidget* BuildSettings();
    QWidget* BuildFigures();
    QWidget* BuildFigureBox(const QString& title, const char* name, std::size_t first,
                            std::size_t end);
    void BuildMenus();
    void ShowFigures();
    void PlotSpectrumResult();
    void PlotDensityResult();
    void PlotRecord();
    QString SuggestedName(const QString& what) const;
    std::optional<QString> AskSaveName(const QString& title, const QString& filter,
                                       const QString& what, const QString& extension) const;
    void SuggestRate(const std::vector<uint32_t>& ticks);
    // Asks for the sine applied to the channel shown; false when cancelled.
    // `sine` stays empty when the user does not know it.
    bool AskAppliedSine(std::optional<report::AppliedSine>& sine) const;

    std::unique_ptr<AnalysisSource> FSource;
    std::vector<double> FRecord;
    std::vector<uint32_t> FTicks;
    std::vector<std::size_t> FRunStarts; // empty for a record of one run
    QString FRateNote;
    std::optional<double> FRateShown; // the rate this window last put in the box
    analysis::Spectrum FSpectrum;
    analysis::CodeDensity FDensity;
    analysis::SineFit FFit;
    std::map<std::string, QLabel*> FFigureLabels;
    QLabel* FThdCaption = nullptr;
};
