/*
 * Analyses one channel's record from an AnalysisSource and shows the spectrum, the sine fit and
 * the histogram test as plots, figures and notes. RefreshRecords fetches the record, settles the
 * run and the sample rate and then calls Analyze; a change of any setting but the channel calls
 * Analyze directly on the record already held. Analyze stores its results in FSpectrum, FFit and
 * FDensity, which the display methods and the CSV export read, so it has to run before them. The
 * report is computed afresh from the held record and the current settings. The constructor fetches
 * nothing: the first RefreshRecords fills the window.
 */
#include "AnalysisForm.h"

#include "ConverterSettings.h"
#include "FigureTable.h"
#include "MessageBox.h"
#include "NumbersDialog.h"
#include "ReadingRate.h"
#include "ProgramVersion.h"
#include "ReportFigures.h"
#include "ReportPage.h"

#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenuBar>
#include <QSaveFile>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// The widest of the per-code DNL bands.
double MaxBand(const analysis::CodeDensity& density) {
    // Bands that are not finite are passed over, and with no finite band at all the result is 0.
    double widest = 0.0;
    for (double band : density.DnlBand)
        if (std::isfinite(band))
            widest = std::max(widest, band);
    return widest;
}

// How each figure is shown: caption, unit and decimals.
struct FigureRow {
    // Name is the key that ties a row to its figure in the analysis tables, to its label in
    // FFigureLabels and to the object names of its widgets. A name the analysis does not use shows
    // as a dash.
    const char* Name;
    const char* Caption;
    const char* Unit;
    int Decimals;
};
// The order here is the order on screen. The sine fit's rows have to stay together at the end with
// fit_amplitude_codes first, because FirstFitRow splits the table there into the two boxes.
constexpr FigureRow FigureRows[] = {
    {"fundamental_hz", "Fundamental", "Hz", 3},
    {"fundamental_dbfs", "Fundamental level", "dBFS", 2},
    {"snr_db", "SNR", "dB", 2},
    {"sinad_db", "SINAD", "dB", 2},
    {"enob_bits", "ENOB", "bits", 3},
    {"enob_fs_bits", "ENOB (full scale)", "bits", 3},
    {"thd_db", "THD", "dB", 2},
    {"sfdr_dbc", "SFDR", "dBc", 2},
    {"noise_floor_dbfs", "Noise floor per bin", "dBFS", 1},
    {"dnl_min_lsb", "DNL min", "LSB", 3},
    {"dnl_max_lsb", "DNL max", "LSB", 3},
    {"inl_min_lsb", "INL min", "LSB", 3},
    {"inl_max_lsb", "INL max", "LSB", 3},
    {"missing_codes", "Missing codes", "", 0},
    // The sine fit's, with as many decimals as --analyze prints.
    {"fit_amplitude_codes", "Amplitude", "codes", 3},
    {"fit_offset_codes", "Offset", "codes", 3},
    {"fit_frequency_hz", "Frequency", "Hz", 3},
    {"fit_phase_deg", "Phase at the first sample", "\u00b0", 3},
    {"fit_residual_rms_lsb", "Residual rms", "LSB", 3},
    {"fit_sinad_db", "SINAD", "dB", 3},
    {"fit_enob_bits", "ENOB", "bits", 3},
};
// The rows before it are the spectrum's and the histogram test's.
constexpr std::size_t FirstFitRow = [] {
    // Worked out by the compiler, here 14. If the name were taken out of the table the search
    // would run past its end, which a constant expression does not allow, so the build fails
    // instead of the split going wrong.
    std::size_t row = 0;
    while (std::string_view(FigureRows[row].Name) != "fit_amplitude_codes")
        ++row;
    return row;
}();

constexpr int BurstLimit = 8192; // the largest burst the sampling tool offers
// The uncertainty for which ShowFigures works out how many samples are needed.
constexpr double DnlGoalLsb = 0.2;

QString Ordinal(int n) {
    const char* suffix = n % 10 == 2 && n % 100 != 12   ? "nd"
                         : n % 10 == 3 && n % 100 != 13 ? "rd"
                                                        : "th";
    return QString::number(n) + suffix;
}

// Rounds to a whole number and groups the digits the English way whatever the system's locale, so
// 8192 reads "8,192" and matches the English text around it.
QString Count(double n) {
    return QLocale(QLocale::English).toString(qlonglong(std::llround(n)));
}

// A range that shows at least -half ... +half around the values.
std::pair<double, double> AtLeast(double low, double high, double half) {
    // Each end is first moved outwards by a tenth of its own size. With -0.8, 0.3 and a half of
    // 0.5 the low end becomes -0.88, while the high end, 0.33, is widened to 0.5.
    return {std::min(-half, low - 0.1 * std::abs(low)),
            std::max(half, high + 0.1 * std::abs(high))};
}

} // namespace

// Takes over the source and keeps it for later refreshes. Qt::Window makes this a window of its
// own although it has an owner, which still deletes it along with its other children.
TAnalysisForm::TAnalysisForm(QWidget* owner, std::unique_ptr<AnalysisSource> source)
    : QMainWindow(owner, Qt::Window), FSource(std::move(source)) {
    setObjectName("AnalysisForm");
    auto* client = new QWidget(this);
    auto* column = new QVBoxLayout(client);
    setCentralWidget(client);
    column->addWidget(BuildSettings());

    TabPlots = new QTabWidget(client);
    TabPlots->setObjectName("TabPlots");
    // The tab's text is also used in file names: the save handlers put it in lower case behind the
    // source's suggested name, so "Spectrum" gives a name ending in "_spectrum".
    auto plot = [this](const char* name, const QString& tab) {
        auto* p = new AnalysisPlot(TabPlots);
        p->setObjectName(name);
        TabPlots->addTab(p, tab);
        return p;
    };
    PlotSpectrum = plot("PlotSpectrum", "Spectrum");
    PlotDnl = plot("PlotDnl", "DNL");
    PlotInl = plot("PlotInl", "INL");
    PlotTime = plot("PlotTime", "Time");
    auto* middle = new QHBoxLayout;
    middle->addWidget(TabPlots, 1);
    middle->addWidget(BuildFigures(), 0, Qt::AlignTop);
    column->addLayout(middle, 1);

    LabelDensity = new QLabel(client);
    LabelDensity->setObjectName("LabelDensity");
    LabelDensity->setWordWrap(true);
    LabelSamplesNeeded = new QLabel(client);
    LabelSamplesNeeded->setObjectName("LabelSamplesNeeded");
    LabelSamplesNeeded->setWordWrap(true);
    LabelNotes = new QLabel(client);
    LabelNotes->setObjectName("LabelNotes");
    LabelNotes->setWordWrap(true);
    column->addWidget(LabelDensity);
    column->addWidget(LabelSamplesNeeded);
    column->addWidget(LabelNotes);
    BuildMenus();

    // Comes last because the minimum size hint counts only what is already in the layout. The
    // window opens at 1040 x 640, or larger in the direction where its contents need more.
    resize(QSize(1040, 640).expandedTo(minimumSizeHint()));
}

QWidget* TAnalysisForm::BuildSettings() {
    auto* panel = new QWidget(this);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    // Making the field the caption's buddy lets the letter after the & in the caption move the
    // focus to that field.
    auto label = [panel, row](const QString& text, QWidget* field) {
        auto* caption = new QLabel(text, panel);
        caption->setBuddy(field);
        row->addWidget(caption);
        row->addWidget(field);
        row->addSpacing(8);
    };
    cbxChannel = new QComboBox(panel);
    cbxChannel->setObjectName("cbxChannel");
    // Filled after it is laid out: wide enough for any channel's name from the start.
    cbxChannel->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbxChannel->setMinimumContentsLength(int(QString("Channel 19").size()));
    label("&Channel", cbxChannel);
    // Its own panel, so that hidden it leaves no gap in the row.
    RunPanel = new QWidget(panel);
    RunPanel->setObjectName("RunPanel");
    auto* runRow = new QHBoxLayout(RunPanel);
    runRow->setContentsMargins(0, 0, 0, 0);
    SpinRun = new QSpinBox(RunPanel);
    SpinRun->setObjectName("SpinRun");
    SpinRun->setRange(1, 1);
    SpinRun->setKeyboardTracking(false);
    SpinRun->setToolTip("The run whose spectrum is shown; the histogram test takes all runs");
    auto* runCaption = new QLabel("R&un", RunPanel);
    runCaption->setBuddy(SpinRun);
    runRow->addWidget(runCaption);
    runRow->addWidget(SpinRun);
    runRow->addSpacing(8);
    // Hidden until RefreshRecords finds a record of more than one run.
    RunPanel->setVisible(false);
    row->addWidget(RunPanel);
    SpinSampleRate = new QDoubleSpinBox(panel);
    SpinSampleRate->setObjectName("SpinSampleRate");
    SpinSampleRate->setRange(0.001, 1e7);
    SpinSampleRate->setDecimals(3);
    // Without keyboard tracking the value counts as changed when the entry is finished. Typing
    // 48000 then starts one analysis, not one each for 4, 48, 480 and so on; the other spin boxes
    // are set the same way.
    SpinSampleRate->setKeyboardTracking(false);
    label("Sample &rate (sps)", SpinSampleRate);
    cbxWindow = new QComboBox(panel);
    cbxWindow->setObjectName("cbxWindow");
    // The kind itself is stored as the item's data and cast back by Analyze and SaveReport, so
    // titles and order can change freely. The first item added is the one selected at the start.
    for (auto kind : {analysis::WindowKind::BlackmanHarris4, analysis::WindowKind::Hann,
                      analysis::WindowKind::Rectangular})
        cbxWindow->addItem(QString::fromStdString(analysis::WindowTitle(kind)), int(kind));
    label("&Window", cbxWindow);
    SpinHarmonics = new QSpinBox(panel);
    SpinHarmonics->setObjectName("SpinHarmonics");
    SpinHarmonics->setRange(1, 20);
    SpinHarmonics->setValue(5);
    SpinHarmonics->setKeyboardTracking(false);
    label("&Harmonics", SpinHarmonics);
    cbxInput = new QComboBox(panel);
    cbxInput->setObjectName("cbxInput");
    cbxInput->addItem("Sine", int(analysis::InputShape::Sine));
    cbxInput->addItem("Ramp", int(analysis::InputShape::Ramp));
    label("Histogram &input", cbxInput);
    row->addStretch(1);
    btnRefresh = new QPushButton("Re&fresh", panel);
    btnRefresh->setObjectName("btnRefresh");
    btnRefresh->setToolTip("Take the graph window's records again");
    row->addWidget(btnRefresh);

    // Connected only now, with all the controls built and set: setting the harmonics to 5 above
    // would otherwise call Analyze before cbxInput exists. The combo boxes use activated, which Qt
    // emits for a choice by the user and not when code fills the list; the spin boxes report
    // changes made by code too, so those changes are wrapped in a QSignalBlocker.
    connect(cbxChannel, &QComboBox::activated, this, [this] { RefreshRecords(); });
    connect(SpinRun, &QSpinBox::valueChanged, this, [this] { Analyze(); });
    connect(SpinSampleRate, &QDoubleSpinBox::valueChanged, this, [this] { Analyze(); });
    connect(cbxWindow, &QComboBox::activated, this, [this] { Analyze(); });
    connect(SpinHarmonics, &QSpinBox::valueChanged, this, [this] { Analyze(); });
    connect(cbxInput, &QComboBox::activated, this, [this] { Analyze(); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(btnRefresh); });
    return panel;
}

// The two boxes between them have to cover the whole of FigureRows, since ShowFigures writes to a
// label for each row.
QWidget* TAnalysisForm::BuildFigures() {
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(BuildFigureBox("Figures", "GroupFigures", 0, FirstFitRow));
    auto* fit =
        BuildFigureBox("Sine fit (IEEE 1057)", "GroupSineFit", FirstFitRow, std::size(FigureRows));
    fit->setToolTip("The four-parameter least-squares sine fit of the spectrum's record; its "
                    "SINAD and ENOB come from all it leaves, harmonics and spurs included");
    column->addWidget(fit);
    return panel;
}

// Shows the rows from first up to but not including end, and enters each value label in
// FFigureLabels under the row's name, where ShowFigures and FigureShown look it up.
QWidget* TAnalysisForm::BuildFigureBox(const QString& title, const char* name, std::size_t first,
                                       std::size_t end) {
    auto* box = new QGroupBox(title, this);
    box->setObjectName(name);
    auto* grid = new QGridLayout(box);
    int row = 0;
    for (std::size_t i = first; i < end; ++i) {
        const FigureRow& figure = FigureRows[i];
        auto* caption = new QLabel(figure.Caption, box);
        caption->setObjectName(QString("Caption_") + figure.Name);
        auto* value = new QLabel(box);
        value->setObjectName(QString("Label_") + figure.Name);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Room for the widest value, so the panel does not jump between analyses.
        value->setMinimumWidth(fontMetrics().horizontalAdvance("-00000.000 dBFS"));
        grid->addWidget(caption, row, 0);
        grid->addWidget(value, row, 1);
        FFigureLabels[figure.Name] = value;
        // This caption is kept because its text depends on the number of harmonics; ShowFigures
        // rewrites it after each analysis.
        if (std::string(figure.Name) == "thd_db")
            FThdCaption = caption;
        ++row;
    }
    return box;
}

void TAnalysisForm::BuildMenus() {
    MenuFile = menuBar()->addMenu("&File");
    // The handlers take the sending object as their argument, so the lambda passes the action on
    // to them.
    auto item = [this](const QString& caption, void (TAnalysisForm::*handler)(QObject*)) {
        QAction* action = MenuFile->addAction(caption);
        connect(action, &QAction::triggered, this,
                [this, handler, action] { (this->*handler)(action); });
        return action;
    };
    MenuFileSavePng = item("Save Plot as &PNG...", &TAnalysisForm::MenuFileSavePngClick);
    MenuFileSaveSvg = item("Save Plot as &SVG...", &TAnalysisForm::MenuFileSaveSvgClick);
    MenuFileSaveCsv = item("Save Figures as &CSV...", &TAnalysisForm::MenuFileSaveCsvClick);
    MenuFileSaveReport = item("Save &Report...", &TAnalysisForm::MenuFileSaveReportClick);
    MenuFile->addSeparator();
    MenuFileClose = MenuFile->addAction("&Close");
    connect(MenuFileClose, &QAction::triggered, this, &QWidget::close);
}

void TAnalysisForm::btnRefreshClick(QObject*) {
    RefreshRecords();
}

// Fetches everything anew from the source: the title, the channel list and the chosen channel's
// record. It also runs when another channel is picked, so that choice takes the newest data as
// well.
void TAnalysisForm::RefreshRecords() {
    setWindowTitle("Analysis of " + FSource->SourceTitle());
    const std::vector<AnalysisSource::Channel> channels = FSource->Channels();
    auto held = [&channels](int c) {
        return std::any_of(
            channels.begin(), channels.end(),
            [c](const AnalysisSource::Channel& channel) { return channel.Number == c; });
    };
    // The channel on show is kept if the source still has it. Otherwise the source's latest
    // channel is taken, then the first in the list, and -1 stands for no channel at all.
    int chosen = cbxChannel->currentIndex() >= 0 ? cbxChannel->currentData().toInt() : -1;
    if (!held(chosen)) {
        const int latest = FSource->LatestChannel();
        chosen = held(latest) ? latest : (channels.empty() ? -1 : channels.front().Number);
    }
    {
        const QSignalBlocker blocker(cbxChannel);
        cbxChannel->clear();
        for (const AnalysisSource::Channel& c : channels)
            cbxChannel->addItem(c.Name, c.Number);
        // With no channels, findData(-1) finds nothing and returns -1, which leaves the box
        // without a selection.
        cbxChannel->setCurrentIndex(cbxChannel->findData(chosen));
    }
    // Having no channel takes the same path with an empty record, so the data of an earlier
    // channel does not stay behind in the members.
    AnalysisSource::Record record =
        chosen >= 0 ? FSource->ChannelRecord(chosen) : AnalysisSource::Record{};
    FRecord = std::move(record.Values);
    FTicks = std::move(record.Ticks);
    FRunStarts = std::move(record.RunStarts);
    // A single start says no more than none: the record is one run. Clearing it leaves two cases
    // for the code after this, an empty list or at least two starts.
    if (FRunStarts.size() < 2)
        FRunStarts.clear();
    {
        // The run chosen stays while the record still has it.
        const QSignalBlocker blocker(SpinRun);
        // Narrowing the range also moves the value into it: with run 5 chosen and a new record of
        // 3 runs, run 3 is shown. The signal is blocked because Analyze must not run before the
        // rate below is settled.
        SpinRun->setRange(1, Runs());
        SpinRun->setSuffix(QString(" of %1").arg(Runs()));
        RunPanel->setVisible(Runs() > 1);
    }
    // The record's own ticks have been moved into FTicks by now, so the fallback has to read the
    // member. Analyze follows because it takes the rate from the spin box.
    SuggestRate(record.RateTicks.empty() ? FTicks : record.RateTicks);
    Analyze();
}

// Prefers the rate measured from the readings' times to the source's nominal one, and leaves in
// FRateNote where the rate came from. The note appears under the figures and in the saved report.
void TAnalysisForm::SuggestRate(const std::vector<uint32_t>& ticks) {
    const AnalysisSource::NominalRate nominal = FSource->Rate();
    double rate = nominal.SamplesPerSecond;
    FRateNote.clear();
    if (const auto measured = analysis::RateOfReadings(ticks)) {
        rate = measured->SamplesPerSecond;
        FRateNote = QString("Sample rate measured from the readings' own times: %1 sps, a mean "
                            "interval of %2 ms over %3 intervals (%4 would give %5 sps).")
                        .arg(rate, 0, 'f', 3)
                        .arg(measured->MeanIntervalMs, 0, 'f', 1)
                        .arg(measured->Intervals)
                        .arg(nominal.Origin)
                        .arg(nominal.SamplesPerSecond, 0, 'f', 3);
        // Uneven spacing does not stop the analysis; the note only warns that the spectrum is an
        // estimate.
        if (measured->Uneven())
            FRateNote += QString(" The intervals varied by %1 % (standard deviation): the readings "
                                 "are not evenly spaced, so the spectrum is an estimate.")
                             .arg(100 * measured->Spread, 0, 'f', 1);
    } else {
        FRateNote = QString("Sample rate from %1.").arg(nominal.Origin);
    }
    // A rate the user typed stays; one this window chose follows the records.
    if (!FRateShown || SpinSampleRate->value() == *FRateShown) {
        // Blocked because the caller runs Analyze itself right afterwards.
        const QSignalBlocker blocker(SpinSampleRate);
        SpinSampleRate->setValue(rate);
        // Read back from the box, not taken from rate, since the box rounds to three decimals. A
        // rate of 1234.56789 is held as 1234.568; if the unrounded number were remembered, the
        // next comparison would fail and the window's own choice would pass for one the user
        // typed.
        FRateShown = SpinSampleRate->value();
    }
}

// Computes all results again from the held record and the settings, then redraws everything. The
// histogram options come first because they also give the spectrum its full scale and its code
// limits.
void TAnalysisForm::Analyze() {
    const auto density = analysis::CodeDensityOptions::For(
        analysis::InputShape(cbxInput->currentData().toInt()), MinPossibleCode, MaxPossibleCode);
    analysis::SpectrumOptions spectrum;
    spectrum.SampleRate = SpinSampleRate->value();
    spectrum.Window = analysis::WindowKind(cbxWindow->currentData().toInt());
    spectrum.Harmonics = SpinHarmonics->value();
    spectrum.FullScale = density.FullScale();
    spectrum.MinCode = density.MinCode;
    spectrum.MaxCode = density.MaxCode;
    FSpectrum = analysis::AnalyzeSpectrum(SpectrumRecord(), spectrum);
    // Needs the spectrum just computed and has to be given the same samples it was made from, so
    // the order of these two calls matters.
    FFit = analysis::FitSineFromSpectrum(SpectrumRecord(), FSpectrum, spectrum.FullScale);

    // The histogram counts whole codes, so the values are rounded to the nearest: 2047.6 counts as
    // 2048, where a plain conversion would cut it to 2047. All runs go in, not just the one whose
    // spectrum is shown.
    std::vector<int> codes(FRecord.size());
    std::transform(FRecord.begin(), FRecord.end(), codes.begin(),
                   [](double value) { return int(std::lround(value)); });
    FDensity = analysis::AnalyzeCodeDensity(codes, density);

    ShowFigures();
    PlotSpectrumResult();
    PlotDensityResult();
    PlotRecord();
}

void TAnalysisForm::ShowFigures() {
    // The fit's figures are added to the same list, so one search by name below serves both boxes.
    auto figures = analysis::FigureTable(FSpectrum, FDensity);
    for (analysis::NamedFigure& figure : analysis::FitFigureTable(FFit))
        figures.push_back(std::move(figure));
    for (const FigureRow& row : FigureRows) {
        const auto figure = std::find_if(figures.begin(), figures.end(),
                                         [&row](const auto& f) { return f.Name == row.Name; });
        // The dash stays when the analysis gives no such figure or its value is not finite.
        // Otherwise an ENOB of 11.23456 reads "11.235 bits", a figure that is just an upper limit
        // gets "below " in front, and a row without a unit ends after the number.
        QString text = "\u2013";
        if (figure != figures.end() && std::isfinite(figure->Value))
            text = (figure->UpperLimit ? QString("below ") : QString()) +
                   QString::number(figure->Value, 'f', row.Decimals) +
                   (row.Unit[0] ? QString(" ") + row.Unit : QString());
        FFigureLabels[row.Name]->setText(text);
    }
    // The setting counts from the second harmonic on, so 5 harmonics read "2nd to 6th".
    FThdCaption->setText(QString("THD (2nd to %1)").arg(Ordinal(SpinHarmonics->value() + 1)));

    const auto input = analysis::InputShape(cbxInput->currentData().toInt());
    const char* shape = input == analysis::InputShape::Sine ? "sine" : "ramp";
    if (!FDensity.Error.empty()) {
        LabelDensity->setText("Histogram test: " + QString::fromStdString(FDensity.Error));
    } else {
        QStringList missing;
        // At most twelve missing codes are listed; from the thirteenth on, dots stand for the
        // rest.
        for (std::size_t i = 0; i < std::min<std::size_t>(FDensity.MissingCodes.size(), 12); ++i)
            missing << QString::number(FDensity.MissingCodes[i]);
        if (FDensity.MissingCodes.size() > 12)
            missing << "...";
        // FirstCode and LastCode are the end codes, which the test leaves out, so the tested range
        // is one code shorter at each end: with 10 and 200 the text says codes 11 to 199.
        LabelDensity->setText(
            QString("Histogram test of %1 samples (%2 input): codes %3 to %4 tested, the end "
                    "codes %5 and %6 left out; missing codes: %7.")
                .arg(Count(double(FDensity.Samples)), shape)
                .arg(FDensity.FirstCode + 1)
                .arg(FDensity.LastCode - 1)
                .arg(FDensity.FirstCode)
                .arg(FDensity.LastCode)
                .arg(missing.isEmpty() ? QString("none") : missing.join(", ")));
    }
    const auto range = analysis::CodeDensityOptions::For(input, MinPossibleCode, MaxPossibleCode);
    const int bits = range.Bits();
    // Written whether or not the histogram test succeeded, as it rests on the number of samples,
    // the input shape and the code range alone. The number needed is rounded to whole thousands:
    // 1,234,567 would read 1,235,000.
    LabelSamplesNeeded->setText(
        QString("The DNL from %1 samples is uncertain by \u00b1%2 LSB (99 % confidence). "
                "\u00b1%3 LSB needs about %4 samples of a %5; one burst holds at most %6, so "
                "save several runs and analyse them together with "
                "qdc7316 --analyze FILE...")
            .arg(Count(double(FRecord.size())))
            .arg(analysis::DnlUncertainty(input, bits, double(FRecord.size())), 0, 'f', 2)
            .arg(DnlGoalLsb)
            .arg(Count(
                std::round(analysis::SamplesForDnlUncertainty(input, bits, DnlGoalLsb) / 1000) *
                1000))
            .arg(shape)
            .arg(BurstLimit));

    // The notes become one line each, in the order they are added here, starting with where the
    // sample rate came from.
    QStringList notes{FRateNote};
    if (Runs() > 1)
        notes << QString("The spectrum is of run %1 of %2 (%3 samples): the runs are not "
                         "contiguous in time, so a spectrum takes one run; the histogram test "
                         "takes all %4 samples.")
                     .arg(SpinRun->value())
                     .arg(Runs())
                     .arg(Count(double(SpectrumRecord().size())))
                     .arg(Count(double(FRecord.size())));
    // Left out when the spectrum failed, as there is then no tone to describe. The ending about
    // leakage appears when the summed span is wider than the window's main lobe.
    if (FSpectrum.Error.empty())
        notes << QString("Tone power summed over %1 bins either side of the peak (the main lobe of "
                         "the %2 "
                         "window: %3)%4.")
                     .arg(FSpectrum.ToneSpanBins)
                     .arg(QString::fromStdString(analysis::WindowTitle(FSpectrum.Window)))
                     .arg(FSpectrum.MainLobeBins)
                     .arg(FSpectrum.ToneSpanBins > FSpectrum.MainLobeBins
                              ? ": the tone leaks beyond it down to the noise floor"
                              : "");
    for (const std::string& note : FSpectrum.Notes)
        notes << QString::fromStdString(note);
    if (!FFit.Error.empty())
        notes << "Sine fit: " + QString::fromStdString(FFit.Error);
    if (!FDensity.InputNote.empty())
        notes << QString::fromStdString(FDensity.InputNote);
    // Quoting the widest finite band is what lets the sentence say "or better" for the codes with
    // narrower ones.
    if (FDensity.Error.empty())
        notes << QString("DNL: each code is known to \u00b1%1 LSB or better from its own count (99 "
                         "%, a band per code, not for the curve or its extremes: wide and "
                         "overdriven codes less well); INL to \u00b1%2 LSB.")
                     .arg(MaxBand(FDensity), 0, 'f', 2)
                     .arg(FDensity.InlUncertaintyLsb, 0, 'f', 2);
    LabelNotes->setText(notes.join("\n"));
}

// Title and axis captions are set before the error check, so a plot that shows just a message
// still says which channel and run it is about.
void TAnalysisForm::PlotSpectrumResult() {
    QString channel = cbxChannel->currentText().toLower();
    if (channel.isEmpty())
        channel = "no channel";
    else if (Runs() > 1)
        channel += QString(", run %1 of %2").arg(SpinRun->value()).arg(Runs());
    PlotSpectrum->SetTitle(
        QString("Spectrum of %1: %2 window, %3 points")
            .arg(channel, QString::fromStdString(analysis::WindowTitle(FSpectrum.Window)))
            .arg(FSpectrum.Samples));
    PlotSpectrum->SetAxisTitles("Frequency (Hz)", "Level (dBFS)");
    // Everything after this return relies on there being levels: the search for the highest and
    // lowest bin reads through the results without testing for an empty list.
    if (!FSpectrum.Error.empty()) {
        PlotSpectrum->SetMessage(QString::fromStdString(FSpectrum.Error));
        return;
    }
    const auto& level = FSpectrum.LevelDbfs;
    std::vector<double> hz(level.size());
    for (std::size_t k = 0; k < hz.size(); ++k)
        hz[k] = double(k) * FSpectrum.BinHz;
    PlotSpectrum->SetTrace(hz, level, AnalysisPlot::TraceStyle::Line);

    const double top = *std::max_element(level.begin(), level.end());
    // Bin 0, the DC level, is left out of the minimum, so that a very low value there does not
    // stretch the axis downwards.
    double bottom = *std::min_element(level.begin() + 1, level.end());
    // Single deep bins are cut off 30 dB below the noise floor. With a lowest bin of -151 and a
    // floor of -112.4 the bottom is -142.4, rounded down to -150. At the top, 5 dB of room is
    // added and rounded up to a ten, never less than +10 dBFS.
    if (std::isfinite(FSpectrum.NoiseFloorDbfs))
        bottom = std::max(bottom, FSpectrum.NoiseFloorDbfs - 30);
    PlotSpectrum->SetYRange(
        std::pair{std::floor(bottom / 10) * 10, std::max(10.0, std::ceil((top + 5) / 10) * 10)});

    // A mark sits on the highest bin of its tone's lobe.
    auto peakNear = [this, &level](int bin, analysis::BinUse use) {
        // Looks up to four bins to either side, held within the spectrum, and counts only bins put
        // to the same use, so a mark is not lifted onto a neighbouring tone of another kind. The
        // tone's own bin is the starting value.
        double peak = level[std::size_t(bin)];
        for (int k = std::max(0, bin - 4); k <= std::min(int(level.size()) - 1, bin + 4); ++k)
            if (FSpectrum.Use[std::size_t(k)] == use)
                peak = std::max(peak, level[std::size_t(k)]);
        return peak;
    };
    std::vector<AnalysisPlot::Marker> markers{
        {FSpectrum.FundamentalHz, peakNear(FSpectrum.FundamentalBin, analysis::BinUse::Fundamental),
         "F"}};
    // A harmonic with no bins of its own gets no mark.
    for (const analysis::HarmonicTone& tone : FSpectrum.HarmonicTones)
        if (tone.Bins > 0)
            markers.push_back({tone.Hz, peakNear(tone.Bin, analysis::BinUse::Harmonic),
                               QString::number(tone.Order)});
    PlotSpectrum->SetMarkers(markers);
    std::vector<AnalysisPlot::Level> levels;
    if (std::isfinite(FSpectrum.NoiseFloorDbfs))
        levels.push_back({FSpectrum.NoiseFloorDbfs,
                          QString("noise floor per bin: %1 dBFS (the SNR counts all bins)")
                              .arg(FSpectrum.NoiseFloorDbfs, 0, 'f', 1)});
    // Set even when the list is empty, so the line of an earlier analysis is not kept once the
    // noise floor is no longer finite.
    PlotSpectrum->SetLevels(levels);
}

// Fills both the DNL and the INL plot from the one histogram result; when the test failed, both
// show its error.
void TAnalysisForm::PlotDensityResult() {
    const auto input = analysis::InputShape(cbxInput->currentData().toInt());
    const QString shape = input == analysis::InputShape::Sine ? "sine" : "ramp";
    PlotDnl->SetTitle(QString("DNL per code (%1 input)").arg(shape));
    PlotDnl->SetAxisTitles("Code", "DNL (LSB)");
    PlotInl->SetTitle(
        QString("INL per code, at its lower transition (%1 input, end-point line)").arg(shape));
    PlotInl->SetAxisTitles("Code", "INL (LSB)");
    if (!FDensity.Error.empty()) {
        PlotDnl->SetMessage(QString::fromStdString(FDensity.Error));
        PlotInl->SetMessage(QString::fromStdString(FDensity.Error));
        return;
    }
    std::vector<double> codes, dnl, inl;
    // Runs up to and including the end code LastCode. The INL is drawn at each code's lower
    // transition, and that of LastCode is the upper edge of the last tested code.
    for (int code = FDensity.FirstCode + 1; code <= FDensity.LastCode; ++code) {
        codes.push_back(code);
        dnl.push_back(FDensity.DnlAt(code));
        inl.push_back(FDensity.InlAt(code));
    }
    PlotDnl->SetTrace(codes, dnl, AnalysisPlot::TraceStyle::Bars);
    // The axis shows at least -0.5 to +0.5 LSB, so small errors are not blown up to fill the whole
    // height.
    PlotDnl->SetYRange(AtLeast(FDensity.DnlMin, FDensity.DnlMax, 0.5));
    PlotInl->SetTrace(codes, inl, AnalysisPlot::TraceStyle::Line);
    PlotInl->SetYRange(AtLeast(FDensity.InlMin, FDensity.InlMax, 0.5));
}

// Draws the whole record with all its runs, unlike the spectrum, which takes one run.
void TAnalysisForm::PlotRecord() {
    const double rate = SpinSampleRate->value();
    PlotTime->SetTitle(QString("Record of %1: %2 samples at %3 sps")
                           .arg(cbxChannel->currentText().toLower(), Count(double(FRecord.size())))
                           .arg(rate));
    PlotTime->SetAxisTitles("Time (s)", "Code");
    if (FRecord.empty()) {
        PlotTime->SetMessage("The graph window holds no records.");
        return;
    }
    // At the readings' own times where they are known.
    const bool timed = FTicks.size() == FRecord.size();
    std::vector<double> seconds(FRecord.size());
    // The ticks are milliseconds in 32 bits, and the unsigned difference stays right when the
    // counter wraps past zero: from 4294967000 to 204 it gives 500, which is 0.5 s. That holds for
    // records shorter than a full turn of the counter, about 49.7 days.
    for (std::size_t i = 0; i < seconds.size(); ++i)
        seconds[i] = timed ? double(uint32_t(FTicks[i] - FTicks[0])) / 1000 : double(i) / rate;
    PlotTime->SetTrace(seconds, FRecord, AnalysisPlot::TraceStyle::Line);
    PlotTime->SetYRange(std::nullopt);
}

// At least 1 even for an empty record, so the result can serve directly as the upper limit of the
// run box.
int TAnalysisForm::Runs() const {
    return std::max(1, int(FRunStarts.size()));
}

// Returns a view into FRecord, not a copy of it. The span must not be kept beyond the next
// RefreshRecords, which replaces the record.
std::span<const double> TAnalysisForm::SpectrumRecord() const {
    if (Runs() < 2)
        return FRecord;
    const auto run = std::size_t(std::clamp(SpinRun->value(), 1, Runs()));
    // A run ends where the next one starts, and the last ends with the record. With starts 0, 1000
    // and 2000 in 3000 values, run 2 covers 1000 to 1999 and run 3 covers 2000 to 2999.
    const std::size_t first = FRunStarts[run - 1];
    const std::size_t end = run < FRunStarts.size() ? FRunStarts[run] : FRecord.size();
    return std::span<const double>(FRecord).subspan(first, end - first);
}

// Gives the text as displayed, unit included, or an empty string for an unknown name. Using find
// keeps an unknown name from being added to the map.
QString TAnalysisForm::FigureShown(const std::string& name) const {
    const auto label = FFigureLabels.find(name);
    return label == FFigureLabels.end() ? QString() : label->second->text();
}

// Each tab the constructor adds is an AnalysisPlot. A page of another kind would make the cast
// give null, which the two plot exports do not test for.
AnalysisPlot* TAnalysisForm::CurrentPlot() const {
    return qobject_cast<AnalysisPlot*>(TabPlots->currentWidget());
}

QString TAnalysisForm::SuggestedName(const QString& what) const {
    return FSource->SuggestedFileName() + "_" + what;
}

// The save dialog for one of the exports, offering the name the window suggests.
std::optional<QString> TAnalysisForm::AskSaveName(const QString& title, const QString& filter,
                                                  const QString& what,
                                                  const QString& extension) const {
    platform::FileDialogRequest request;
    request.title = title;
    request.filter = filter;
    request.initialFile = SuggestedName(what);
    request.defaultExtension = extension;
    return platform::GetSaveFileName(request);
}

void TAnalysisForm::MenuFileSavePngClick(QObject*) {
    const QString plot = TabPlots->tabText(TabPlots->currentIndex()).toLower();
    if (const auto file = AskSaveName("Save Plot as PNG", "PNG Pictures (*.png)", plot, "png"))
        SavePlotPng(*file);
}

void TAnalysisForm::MenuFileSaveSvgClick(QObject*) {
    const QString plot = TabPlots->tabText(TabPlots->currentIndex()).toLower();
    if (const auto file = AskSaveName("Save Plot as SVG", "SVG Drawings (*.svg)", plot, "svg"))
        SavePlotSvg(*file);
}

void TAnalysisForm::MenuFileSaveCsvClick(QObject*) {
    if (const auto file =
            AskSaveName("Save Figures as CSV", "Comma-Spaced Values (*.csv)", "figures", "csv"))
        SaveFiguresCsv(*file);
}

void TAnalysisForm::MenuFileSaveReportClick(QObject*) {
    // Where the records do not tell the sine applied, the user may.
    std::optional<report::AppliedSine> given;
    // Asked before the file name, so cancelling the question ends the export with no file chosen.
    // When the source does know the sine, given stays empty and SaveReport takes the source's.
    if (!FSource->TakenWith(cbxChannel->currentData().toInt()).Sine && !AskAppliedSine(given))
        return;
    if (const auto file = AskSaveName("Save Report", "Web Pages (*.html)", "report", "html"))
        SaveReport(*file, given);
}

// False means the question was cancelled. An amplitude of 0 is a valid answer: the result is true
// with an empty sine, and the report is saved without offset and gain error.
bool TAnalysisForm::AskAppliedSine(std::optional<report::AppliedSine>& sine) const {
    platform::NumbersRequest request;
    request.title = "Applied Signal";
    request.text = QString("The sine applied to channel %1 is not known. Give its amplitude and "
                           "offset for the report's offset and gain error, or leave the "
                           "amplitude at 0 to save the report without them.")
                       .arg(cbxChannel->currentData().toInt());
    request.fields = {{"Amplitude", " V", 0.0, 0.0, 20.0, 3},
                      {"Offset", " V", Vref / 2, -20.0, 20.0, 3}};
    const auto numbers = platform::GetNumbers(request);
    // The answers are read by position below, in the order of the fields above: the amplitude
    // first, then the offset.
    if (!numbers || numbers->size() != 2)
        return false;
    sine.reset();
    if ((*numbers)[0] > 0)
        sine = report::AppliedSine{(*numbers)[0], (*numbers)[1]};
    return true;
}

namespace {

// Returns false in every case, so a save method can report the failure and return its result in
// one expression.
bool Failed(const QString& what, const QString& fileName, const QString& reason) {
    platform::MessageBox(
        QString("The %1 could not be saved to the file\n%2\n\n%3").arg(what, fileName, reason),
        QString(), platform::MB_OK | platform::MB_ICONSTOP);
    return false;
}

} // namespace

bool TAnalysisForm::SavePlotPng(const QString& fileName) {
    QString error;
    // The right side of || is evaluated only after SavePng has returned false, so the error text
    // it filled in is there when the message is built.
    return CurrentPlot()->SavePng(fileName, ExportSize, error) || Failed("plot", fileName, error);
}

bool TAnalysisForm::SavePlotSvg(const QString& fileName) {
    QString error;
    return CurrentPlot()->SaveSvg(fileName, ExportSize, error) || Failed("plot", fileName, error);
}

// Writes the results of the last Analyze. QSaveFile collects the data in a temporary file and puts
// it in place of the target at commit, so a failed open, a short write or a failed commit leaves
// an existing file as it was.
bool TAnalysisForm::SaveFiguresCsv(const QString& fileName) {
    QSaveFile file(fileName);
    const std::string text = analysis::FiguresCsv(FSpectrum, FDensity, FFit);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
        return Failed("figures", fileName, file.errorString());
    return true;
}

namespace {

// "Alder (simulated) on \\.\COM2", or what is known of it.
std::string ModuleText(const AnalysisSource::Setup& setup) {
    // The port is added even when the module is not known, so whatever the source can tell is
    // kept.
    std::string text = setup.Module.empty() ? "not known" : setup.Module;
    if (!setup.Simulated.empty())
        text += " (simulated)";
    if (!setup.Port.empty())
        text += " on " + setup.Port;
    return text;
}

std::string SineText(const report::AppliedSine& sine, const std::string& origin) {
    // The origin is filled in last, so a percent sign with a digit in it is not taken for a place
    // still to be filled.
    return QString("%1 V amplitude about %2 V (%3)")
        .arg(sine.AmplitudeVolts, 0, 'f', 3)
        .arg(sine.OffsetVolts, 0, 'f', 3)
        .arg(QString::fromStdString(origin))
        .toStdString();
}

} // namespace

// Passes the held record and the current settings to ChannelFigures, which works out the report's
// figures over all the runs; the run chosen for the spectrum plays no part.
bool TAnalysisForm::SaveReport(const QString& fileName,
                               const std::optional<report::AppliedSine>& given) {
    report::ChannelRuns runs;
    runs.Channel = cbxChannel->currentData().toInt();
    runs.RawFile = FSource->SourceTitle().toStdString();
    runs.Codes = FRecord;
    runs.RunStarts = FRunStarts;
    runs.SampleRate = SpinSampleRate->value();
    runs.MinCode = MinPossibleCode;
    runs.MaxCode = MaxPossibleCode;
    runs.Window = analysis::WindowKind(cbxWindow->currentData().toInt());
    runs.Harmonics = SpinHarmonics->value();
    runs.Input = analysis::InputShape(cbxInput->currentData().toInt());
    const AnalysisSource::Setup setup = FSource->TakenWith(runs.Channel);
    // A sine given by the user goes before the source's, and the origin text is chosen by the same
    // test so that the two belong together. Both may be missing, and then the report says "not
    // known".
    runs.Applied = given ? given : setup.Sine;
    const std::string sineOrigin = given ? "as given when the report was saved" : setup.SineOrigin;
    runs.UnknownSine = "the applied sine is not known (none was given when the report was saved)";
    // Checked before any figure is computed or the file is opened, so an empty or short record
    // ends with a message and writes nothing.
    if (FRecord.size() < analysis::MinimumSpectrumSamples)
        return Failed("report", fileName,
                      QString("The record holds %1 samples; the analysis needs at least %2.")
                          .arg(FRecord.size())
                          .arg(analysis::MinimumSpectrumSamples));

    report::ReportModel model;
    model.Title = report::ReportTitle;
    model.MadeLine = "Made " +
                     QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss t").toStdString() +
                     " by qdc7316 " + report::ProgramVersion() + " from its Analysis window";
    report::ChannelReport channel = report::ChannelFigures(runs);
    // Reads "3 runs x 4096 samples" or "1 run x 8192 samples". It is put together here because
    // channel is moved into the model further down.
    const std::string samples = std::to_string(channel.Runs) +
                                (channel.Runs == 1 ? " run x " : " runs x ") +
                                std::to_string(channel.SamplesPerRun) + " samples";
    // The rows of the report's setup table, in this order. If the source does not name the coding,
    // it is told from the lowest code: below zero is bipolar, otherwise unipolar.
    model.Setup = {
        {"Source", "the window \"" + FSource->SourceTitle().toStdString() + "\""},
        {"Module", ModuleText(setup)},
        {"Sample rate", QString::number(runs.SampleRate, 'f', 1).toStdString() +
                            " samples per second. " + FRateNote.toStdString()},
        {"Coding", (setup.Coding.empty() ? std::string(runs.MinCode < 0 ? "bipolar" : "unipolar")
                                         : setup.Coding) +
                       ", codes " + std::to_string(runs.MinCode) + " ... " +
                       std::to_string(runs.MaxCode)},
        {"Input", setup.Input.empty() ? "not known" : setup.Input},
        {"Applied sine", runs.Applied ? SineText(*runs.Applied, sineOrigin) : "not known"},
        {"Reference (Vref)", report::KitReferenceText},
        {"Channel", std::to_string(runs.Channel)},
        {"Samples x runs", samples},
        {"Analysis", report::AnalysisText(runs)},
        {"Program", "qdc7316 " + report::ProgramVersion()},
    };
    // The plain word "simulated" adds nothing to what the Module row already says, so only a
    // fuller description gets a row. The + 2 places it right after Source and Module and has to
    // follow if rows are added before them.
    if (!setup.Simulated.empty() && setup.Simulated != "simulated")
        model.Setup.insert(model.Setup.begin() + 2, {"Simulated inputs", setup.Simulated});
    model.Channels.push_back(std::move(channel));
    // The page is complete in memory before the file is opened, and it is written the same way as
    // the CSV, all or nothing.
    const std::string page = report::ReportHtml(model);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(page.data(), qint64(page.size())) != qint64(page.size()) || !file.commit())
        return Failed("report", fileName, file.errorString());
    return true;
}
