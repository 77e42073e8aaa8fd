// The Analysis window on the simulated module: a sampling run of a noisy,
// distorted sine, then the window's figures, plots and exports; and the
// real-time graph's window with its reading interval as the rate.
#include "AnalysisForm.h"
#include "AnalyzeCommand.h"
#include "ConverterSettings.h"
#include "GraphForm.h"
#include "NumbersDialog.h"
#include "ReportCommand.h"
#include "SamplingFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <functional>

namespace {

constexpr double SineVolts = 1.9, Hz = 437.0, NoiseLsb = 2.0, Hd2 = -50.0;

class AnalysisRunFixture : public SamplingFixture {
protected:
    sim::BenchOptions BenchForSampling() override {
        sim::BenchOptions options;
        options.inputs[2] = sim::Signal::Sine(SineVolts, Hz, 2.048);
        options.noiseLsb = NoiseLsb;
        options.seed = 99;
        options.linearity.hd2Dbc = Hd2;
        return options;
    }
    TAnalysisForm* SampleAndAnalyze() {
        ChooseSize("1024");
        SampleForm->SampleButtonClick(SampleForm->SampleButton);
        EXPECT_NE(UploadGraphForm, nullptr);
        if (!UploadGraphForm)
            return nullptr;
        UploadGraphForm->MenuAnalysis->trigger();
        return UploadGraphForm->findChild<TAnalysisForm*>();
    }
    static double Db(double ratio) { return 10 * std::log10(ratio); }
};

TEST_F(AnalysisRunFixture, SamplingRunShowsTheSimulatedFigures) {
    TAnalysisForm* form = SampleAndAnalyze();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->windowTitle().startsWith("Analysis of (Sample Run 1) 6.000000 ksps"));
    EXPECT_EQ(form->SpinSampleRate->value(), 6000.0);
    // The values reached the graph long after they were taken: the caption's
    // rate holds, not their arrival times.
    EXPECT_TRUE(form->RateNote().contains("the rate the caption names"));
    EXPECT_EQ(form->cbxChannel->currentText(), "Channel 2");
    EXPECT_EQ(form->Record().size(), 1024u);
    // One run: no choice of run, and the spectrum takes the whole record.
    EXPECT_EQ(form->Runs(), 1);
    EXPECT_FALSE(form->RunPanel->isVisibleTo(form));
    EXPECT_EQ(form->SpectrumResult().Samples, 1024u);
    EXPECT_FALSE(form->LabelNotes->text().contains("The spectrum is of run"));

    // What the simulated settings make: 1.9 V is 1900 codes; the distortion is
    // given for a full-scale sine and falls 6 dB for each halving.
    const analysis::Spectrum& s = form->SpectrumResult();
    const double amplitude = SineVolts * 1000;
    const double hd2 = Hd2 + 20 * std::log10(SineVolts / 2.048);
    const double noise = NoiseLsb * NoiseLsb + 1.0 / 12;
    const double fundamental = amplitude * amplitude / 2;
    const double harmonic = fundamental * std::pow(10, hd2 / 10);
    EXPECT_NEAR(s.FundamentalHz, Hz, 0.5);
    EXPECT_NEAR(s.FundamentalDbfs, 20 * std::log10(amplitude / 2048), 0.1);
    EXPECT_NEAR(s.SnrDb, Db(fundamental / noise), 1.0);
    EXPECT_NEAR(s.SinadDb, Db(fundamental / (noise + harmonic)), 1.0);
    EXPECT_NEAR(s.ThdDb, hd2, 0.7);
    EXPECT_NEAR(s.SfdrDbc, -hd2, 0.7);
    EXPECT_NEAR(s.EnobBits, (s.SinadDb - 1.76) / 6.02, 1e-9);
    EXPECT_EQ(form->FigureShown("snr_db"), QString::number(s.SnrDb, 'f', 2) + " dB");
    EXPECT_EQ(form->FigureShown("sfdr_dbc"), QString::number(s.SfdrDbc, 'f', 2) + " dBc");

    // Marks on the spectrum: the fundamental, harmonics 2 to 6 and the floor per bin.
    QStringList marks;
    for (const auto& marker : form->PlotSpectrum->Markers())
        marks << marker.Label;
    EXPECT_EQ(marks, (QStringList{"F", "2", "3", "4", "5", "6"}));
    ASSERT_EQ(form->PlotSpectrum->Levels().size(), 1u);
    EXPECT_TRUE(form->PlotSpectrum->Levels()[0].Label.startsWith("noise floor per bin"));
    EXPECT_NEAR(form->PlotSpectrum->Levels()[0].Y, s.NoiseFloorDbfs, 1e-9);
    EXPECT_EQ(form->PlotTime->PointCount(), 1024u);

    // A 1.9 V sine does not reach the ends of the range: no histogram test.
    EXPECT_TRUE(form->LabelDensity->text().contains("raise its amplitude"));
    EXPECT_FALSE(form->PlotDnl->Message().isEmpty());
    EXPECT_EQ(form->FigureShown("dnl_max_lsb"), "\u2013");
    EXPECT_TRUE(form->LabelSamplesNeeded->text().contains("1,067,000 samples of a sine"))
        << form->LabelSamplesNeeded->text().toStdString();

    // The settings are the user's: a slower rate moves every frequency.
    form->SpinSampleRate->setValue(3000);
    EXPECT_NEAR(form->SpectrumResult().FundamentalHz, Hz / 2, 0.25);
    form->cbxWindow->setCurrentIndex(form->cbxWindow->findText("Rectangular"));
    emit form->cbxWindow->activated(form->cbxWindow->currentIndex());
    EXPECT_EQ(form->SpectrumResult().Window, analysis::WindowKind::Rectangular);
    form->SpinHarmonics->setValue(2);
    EXPECT_EQ(form->SpectrumResult().HarmonicTones.size(), 2u);

    // The same window comes back, with the records taken again.
    UploadGraphForm->MenuAnalysis->trigger();
    EXPECT_EQ(UploadGraphForm->findChildren<TAnalysisForm*>().size(), 1u);
}

// The sine fit's figures in the window are those --analyze prints for the
// graph window's records saved to a file, and their captions are whole.
TEST_F(AnalysisRunFixture, SineFitShowsWhatAnalyzePrints) {
    TAnalysisForm* form = SampleAndAnalyze();
    ASSERT_NE(form, nullptr);
    const analysis::SineFit& fit = form->FitResult();
    ASSERT_TRUE(fit.Error.empty()) << fit.Error;
    EXPECT_NEAR(fit.AmplitudeCodes, SineVolts * 1000, 1.0);
    EXPECT_NEAR(fit.FrequencyHz, Hz, 0.05);

    QTemporaryDir folder;
    const QString file = folder.filePath("run.txt");
    ASSERT_TRUE(UploadGraphForm->SaveToFile(file, ','));
    AnalyzeRequest request;
    request.Files = {file.toStdString()};
    const AnalyzeOutcome outcome = RunAnalyzeCommand(request);
    ASSERT_EQ(outcome.Status, 0) << outcome.Err;
    const char* names[] = {"fit_amplitude_codes", "fit_offset_codes",     "fit_frequency_hz",
                           "fit_phase_deg",       "fit_residual_rms_lsb", "fit_sinad_db",
                           "fit_enob_bits"};
    for (const char* name : names) {
        const std::string key = std::string(name) + "=";
        const auto at = outcome.Out.find(key);
        ASSERT_NE(at, std::string::npos) << name;
        const std::string printed =
            outcome.Out.substr(at + key.size(), outcome.Out.find('\n', at) - at - key.size());
        EXPECT_EQ(form->FigureShown(name).section(' ', 0, 0).toStdString(), printed) << name;
    }

    QApplication::processEvents(); // the layout as the user sees it
    for (const char* name : names) {
        const auto* caption = form->findChild<QLabel*>(QString("Caption_") + name);
        ASSERT_NE(caption, nullptr) << name;
        EXPECT_TRUE(caption->isVisible()) << name;
        EXPECT_GE(caption->width(), caption->sizeHint().width()) << name;
        EXPECT_GE(caption->height(), caption->sizeHint().height()) << name;
    }
}

// Two runs of a slightly clipping sine joined in one window: the histogram
// test takes both, the spectrum the run chosen.
class JoinedRunsAnalysis : public SamplingFixture {
protected:
    sim::BenchOptions BenchForSampling() override {
        sim::BenchOptions options;
        options.inputs[2] = sim::Signal::Sine(2.1, Hz, 2.048);
        options.noiseLsb = 1.0;
        options.seed = 7;
        return options;
    }
    // Samples `runs` runs of 256 and opens the Analysis window of their graph.
    TAnalysisForm* AnalysisOfRuns(int runs) {
        ChooseSize("256");
        SampleForm->RunsSpinBox->setValue(runs);
        SampleForm->SampleButtonClick(SampleForm->SampleButton);
        if (!UploadGraphForm)
            return nullptr;
        UploadGraphForm->MenuAnalysis->trigger();
        return UploadGraphForm->findChild<TAnalysisForm*>();
    }
};

// Every caption in the settings row is as wide as its text needs.
void ExpectCaptionsWhole(const TAnalysisForm& form) {
    QApplication::processEvents(); // the layout as the user sees it
    for (const QLabel* caption : form.cbxChannel->parentWidget()->findChildren<QLabel*>()) {
        if (caption->isVisibleTo(&form)) {
            EXPECT_GE(caption->width(), caption->sizeHint().width())
                << caption->text().toStdString();
        }
    }
}

TEST_F(JoinedRunsAnalysis, HistogramTakesAllRunsAndTheSpectrumTheRunChosen) {
    ChooseSize("256");
    SampleForm->RunsSpinBox->setValue(2); // one window for all runs, as offered first
    SampleForm->SampleButtonClick(SampleForm->SampleButton);
    ASSERT_NE(UploadGraphForm, nullptr);
    ASSERT_EQ(UploadGraphForm->RunStarts, (std::vector<unsigned>{0, 256}));
    UploadGraphForm->MenuAnalysis->trigger();
    auto* form = UploadGraphForm->findChild<TAnalysisForm*>();
    ASSERT_NE(form, nullptr);

    const std::vector<int> codes = UploadedCodes(2);
    ASSERT_EQ(codes.size(), 512u);
    const std::vector<double> run1(codes.begin(), codes.begin() + 256);
    const std::vector<double> run2(codes.begin() + 256, codes.end());
    ASSERT_NE(run1, run2);

    EXPECT_EQ(form->Runs(), 2);
    EXPECT_TRUE(form->RunPanel->isVisibleTo(form));
    EXPECT_EQ(form->SpinRun->value(), 1);
    EXPECT_EQ(form->SpinRun->text(), "1 of 2");
    ExpectCaptionsWhole(*form);

    EXPECT_EQ(form->Record().size(), 512u);
    EXPECT_EQ(form->DensityResult().Samples, 512u);
    EXPECT_TRUE(form->LabelDensity->text().startsWith("Histogram test of 512 samples"))
        << form->LabelDensity->text().toStdString();
    EXPECT_EQ(form->SpectrumResult().Samples, 256u);
    EXPECT_EQ(std::vector<double>(form->SpectrumRecord().begin(), form->SpectrumRecord().end()),
              run1);
    EXPECT_NEAR(form->SpectrumResult().FundamentalHz, Hz, 15.0);
    EXPECT_TRUE(form->LabelNotes->text().contains(
        "The spectrum is of run 1 of 2 (256 samples): the runs are not contiguous in time, so a "
        "spectrum takes one run; the histogram test takes all 512 samples."))
        << form->LabelNotes->text().toStdString();
    EXPECT_TRUE(form->PlotSpectrum->Title().startsWith("Spectrum of channel 2, run 1 of 2: "))
        << form->PlotSpectrum->Title().toStdString();

    // The user steps to run 2 in the window (not the graph's Up key).
    const analysis::Spectrum first = form->SpectrumResult();
    QApplication::setActiveWindow(form);
    ASSERT_EQ(QApplication::activeWindow(), form);
    form->SpinRun->setFocus();
    QTest::keyClick(form->SpinRun, Qt::Key_Up);
    EXPECT_EQ(form->SpinRun->value(), 2);
    EXPECT_EQ(std::vector<double>(form->SpectrumRecord().begin(), form->SpectrumRecord().end()),
              run2);
    EXPECT_EQ(form->SpectrumResult().Samples, 256u);
    EXPECT_NE(form->SpectrumResult().LevelDbfs, first.LevelDbfs);
    EXPECT_EQ(form->DensityResult().Samples, 512u);
    EXPECT_TRUE(form->LabelNotes->text().contains("The spectrum is of run 2 of 2 (256 samples)"))
        << form->LabelNotes->text().toStdString();
    // The sine fit takes the run too (less its clipped samples), as --analyze
    // --run 2 does of the saved window.
    EXPECT_EQ(form->FitResult().Samples + form->FitResult().ClippedSamples, 256u);
    EXPECT_GT(form->FitResult().ClippedSamples, 0u);
    QTemporaryDir folder;
    const QString file = folder.filePath("runs.txt");
    ASSERT_TRUE(UploadGraphForm->SaveToFile(file, ','));
    AnalyzeRequest request;
    request.Files = {file.toStdString()};
    request.Run = 2;
    const AnalyzeOutcome outcome = RunAnalyzeCommand(request);
    ASSERT_EQ(outcome.Status, 0) << outcome.Err;
    for (const char* name : {"fit_frequency_hz", "fit_amplitude_codes", "fit_residual_rms_lsb"})
        EXPECT_NE(outcome.Out.find(std::string(name) + "=" +
                                   form->FigureShown(name).section(' ', 0, 0).toStdString() + "\n"),
                  std::string::npos)
            << name << "\n"
            << outcome.Out;
    QTest::keyClick(form->SpinRun, Qt::Key_Up); // there is no run 3
    EXPECT_EQ(form->SpinRun->value(), 2);

    // Taking the records again keeps the run chosen.
    QTest::mouseClick(form->btnRefresh, Qt::LeftButton);
    EXPECT_EQ(form->SpinRun->value(), 2);
    EXPECT_EQ(std::vector<double>(form->SpectrumRecord().begin(), form->SpectrumRecord().end()),
              run2);
}

// A run the link stopped counts with what it brought; one that brought
// nothing would be no run.
TEST_F(JoinedRunsAnalysis, RunStoppedByTheLinkCountsWhatItBrought) {
    ChooseSize("256");
    SampleForm->RunsSpinBox->setValue(3);
    When("Sampling Tool: Transferring Data... run 3 of 3", [this] { bench->Unplug(); });
    SampleForm->SampleButtonClick(SampleForm->SampleButton);
    ASSERT_NE(UploadGraphForm, nullptr);
    ASSERT_EQ(UploadGraphForm->RunStarts, (std::vector<unsigned>{0, 256, 512}));
    UploadGraphForm->MenuAnalysis->trigger();
    auto* form = UploadGraphForm->findChild<TAnalysisForm*>();
    ASSERT_NE(form, nullptr);
    const std::size_t held = form->Record().size();
    ASSERT_GE(held, 512u);
    EXPECT_EQ(form->Runs(), held > 512 ? 3 : 2);
    form->SpinRun->setValue(form->Runs());
    EXPECT_EQ(form->SpectrumRecord().size(), held > 512 ? held - 512 : 256u);
    EXPECT_EQ(form->DensityResult().Samples, held);
}

class RealTimeAnalysis : public SessionFixture {};

TEST_F(RealTimeAnalysis, RateIsMeasuredAndShortRecordsAreExplained) {
    Connect();
    ASSERT_EQ(MainForm->Timer1->interval(), 100);
    for (int i = 0; i < 5; ++i)
        ReadingTick();
    GraphForm->MenuAnalysis->trigger();
    auto* form = GraphForm->findChild<TAnalysisForm*>();
    ASSERT_NE(form, nullptr);
    // Each read takes a few ms besides the 100 ms interval: the rate is measured.
    EXPECT_LT(form->SpinSampleRate->value(), 9.8);
    EXPECT_GT(form->SpinSampleRate->value(), 9.0);
    EXPECT_EQ(form->Record().size(), 6u); // the first reading at start-up and five more
    EXPECT_TRUE(form->PlotSpectrum->Message().contains("at least 32"));
    EXPECT_EQ(form->FigureShown("snr_db"), "\u2013");

    // More readings than the ring holds: the newest 64, oldest first.
    for (int i = 0; i < 70; ++i)
        ReadingTick();
    form->btnRefresh->click();
    ASSERT_EQ(form->Record().size(), 64u);
    const GraphChannel& channel = GraphForm->Painter->Channel(0);
    const unsigned newest = GraphForm->Painter->ThisRecord();
    EXPECT_EQ(form->Record().back(), channel.Data.At(int(newest)));
    EXPECT_EQ(form->Record().front(), channel.Data.At(int((newest + 1) % 64)));
    // 6.4 s of the default 0.2 Hz input: not enough periods to tell it from DC.
    EXPECT_TRUE(form->PlotSpectrum->Message().contains("too few of its periods"))
        << form->PlotSpectrum->Message().toStdString();
}

// The live graph keeps the time of each reading: the analysis takes the rate
// the readings really came at, and says when they came unevenly.
TEST_F(RealTimeAnalysis, RateIsMeasuredFromTheReadingsOwnTimes) {
    Connect();
    std::vector<double> readAt; // when each read has ended, in ms of the virtual clock
    for (int i = 0; i < 40; ++i) {
        ReadingTick();
        readAt.push_back(double(clock.NowMicros()) / 1000);
    }
    GraphForm->MenuAnalysis->trigger();
    auto* form = GraphForm->findChild<TAnalysisForm*>();
    ASSERT_NE(form, nullptr);
    const double expected = 1000.0 * double(readAt.size() - 1) / (readAt.back() - readAt.front());
    EXPECT_LT(expected, 9.8); // far enough from the nominal 10 to tell them apart
    EXPECT_NEAR(form->SpinSampleRate->value(), expected, 0.02 * expected);
    EXPECT_EQ(form->SpectrumResult().SampleRate, form->SpinSampleRate->value());
    EXPECT_TRUE(form->RateNote().contains("measured from the readings' own times"))
        << form->RateNote().toStdString();
    EXPECT_TRUE(form->RateNote().contains("the reading interval of 100 ms would give 10.000 sps"))
        << form->RateNote().toStdString();
    EXPECT_FALSE(form->RateNote().contains("varied"));
    EXPECT_TRUE(form->LabelNotes->text().contains(form->RateNote()));
    // The time plot spans the readings' real time.
    EXPECT_EQ(form->PlotTime->PointCount(), form->Record().size());

    // Readings held up every other time: uneven intervals are said to be so.
    for (int i = 0; i < 40; ++i) {
        if (i % 2)
            clock.Advance(150);
        ReadingTick();
    }
    form->btnRefresh->click();
    EXPECT_TRUE(form->RateNote().contains("The intervals varied by"))
        << form->RateNote().toStdString();
    EXPECT_TRUE(form->RateNote().contains("the spectrum is an estimate"));
    EXPECT_LT(form->SpinSampleRate->value(), expected * 0.8); // it followed the records

    // A rate the user chose is kept when the records are taken again.
    form->SpinSampleRate->setValue(3.0);
    ReadingTick();
    form->btnRefresh->click();
    EXPECT_EQ(form->SpinSampleRate->value(), 3.0);
}

// Runs saved in one file and loaded again are runs again: the spectrum takes
// one of them, not a record with a jump where each run begins.
TEST_F(JoinedRunsAnalysis, LoadedFileOfJoinedRunsIsAnalysedRunByRun) {
    ChooseSize("256");
    SampleForm->RunsSpinBox->setValue(2);
    SampleForm->SampleButtonClick(SampleForm->SampleButton);
    ASSERT_NE(UploadGraphForm, nullptr);
    QTemporaryDir folder;
    const QString file = folder.filePath("runs.txt");
    ASSERT_TRUE(UploadGraphForm->SaveToFile(file, '\t'));
    TGraphForm* loaded = UploadGraphForm->LoadFromFile(file);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->RunStarts, (std::vector<unsigned>{0, 256}));
    loaded->MenuAnalysis->trigger();
    auto* form = loaded->findChild<TAnalysisForm*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Runs(), 2);
    EXPECT_EQ(form->SpectrumResult().Samples, 256u);
    const std::vector<int> codes = UploadedCodes(2);
    EXPECT_EQ(std::vector<double>(form->SpectrumRecord().begin(), form->SpectrumRecord().end()),
              std::vector<double>(codes.begin(), codes.begin() + 256));
    loaded->close();
}

// A run of channel 2 saved with Ctrl+S and loaded with Ctrl+O is channel 2
// again: in the loaded window, its Analysis window, --analyze and --report.
// The channels the run did not take stay hidden.
TEST_F(JoinedRunsAnalysis, ASavedRunLoadsBackOnItsChannel) {
    ChooseSize("256");
    SampleForm->SampleButtonClick(SampleForm->SampleButton);
    ASSERT_NE(UploadGraphForm, nullptr);
    TGraphForm* sampled = UploadGraphForm;
    QTemporaryDir folder;
    const QString file = folder.filePath("run.TXT");
    auto previousSave =
        platform::SetSaveFileTypeAnswerer([&](const platform::FileDialogRequest& request)
                                              -> std::optional<platform::FileDialogChoice> {
            return platform::FileDialogChoice{file, request.selectedFilter};
        });
    auto previousOpen = platform::SetOpenFileAnswerer(
        [&](const platform::FileDialogRequest&) -> std::optional<QString> { return file; });
    std::vector<QWidget*> windowsBefore;
    for (QWidget* widget : QApplication::topLevelWidgets())
        windowsBefore.push_back(widget);
    QApplication::setActiveWindow(sampled);
    QTest::keyClick(sampled, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(sampled, Qt::Key_O, Qt::ControlModifier);
    platform::SetSaveFileTypeAnswerer(previousSave);
    platform::SetOpenFileAnswerer(previousOpen);
    TGraphForm* loaded = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* graph = qobject_cast<TGraphForm*>(widget);
            graph &&
            std::find(windowsBefore.begin(), windowsBefore.end(), widget) == windowsBefore.end())
            loaded = graph;
    ASSERT_NE(loaded, nullptr) << "Ctrl+O opened no window";

    OvGraphPainter* p = loaded->Painter;
    ASSERT_EQ(p->NumChannels(), 3);
    const std::vector<int> codes = UploadedCodes(2);
    for (int r = 0; r < 256; ++r)
        ASSERT_EQ(p->Channel(2).Data.At(r), codes[std::size_t(r)]) << r;
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(p->Channel(ch).Enabled, ch == 2) << ch;
        EXPECT_EQ(loaded->ToolButtonChannel[ch]->isChecked(), ch == 2) << ch;
    }
    loaded->MenuAnalysis->trigger();
    auto* form = loaded->findChild<TAnalysisForm*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->cbxChannel->currentText(), "Channel 2");
    loaded->close();

    AnalyzeRequest request;
    request.Files = {file.toStdString()};
    const AnalyzeOutcome analyzed = RunAnalyzeCommand(request);
    EXPECT_EQ(analyzed.Status, 0) << analyzed.Err;
    request.Channel = 2;
    EXPECT_EQ(RunAnalyzeCommand(request).Out, analyzed.Out);
    request.Channel = 1;
    EXPECT_NE(RunAnalyzeCommand(request).Err.find("the data has no channel 1"), std::string::npos);

    const ReportFromFiles report =
        MakeReportModel({std::filesystem::path(file.toStdString())}, ReportRequest{}, QDateTime());
    ASSERT_TRUE(report.Error.empty()) << report.Error;
    ASSERT_EQ(report.Model.Channels.size(), 1u);
    EXPECT_EQ(report.Model.Channels[0].Channel, 2);
}

// The page saved from the window: every run of the channel shown, each run's
// figures those the window shows for that run.
TEST_F(JoinedRunsAnalysis, SavedReportHoldsEveryRunAsTheWindowShowsIt) {
    auto* form = AnalysisOfRuns(2);
    ASSERT_NE(form, nullptr);
    QTemporaryDir folder;
    QString suggested;
    auto previous = platform::SetSaveFileAnswerer(
        [&](const platform::FileDialogRequest& request) -> std::optional<QString> {
            suggested = request.initialFile;
            return folder.filePath("page.html");
        });
    QApplication::setActiveWindow(form);
    form->MenuFile->popup(form->mapToGlobal(QPoint(0, 0)));
    QTest::keyClick(form->MenuFile, Qt::Key_R); // Save &Report...
    platform::SetSaveFileAnswerer(previous);
    EXPECT_EQ(suggested, UploadGraphForm->SuggestedFileName() + "_report");
    QFile file(folder.filePath("page.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string page = file.readAll().toStdString();
    // Run 2's cells against the window showing run 2.
    form->SpinRun->setValue(2);
    for (const char* name : {"snr_db", "fundamental_hz", "fit_amplitude_codes"}) {
        const std::string cell = std::string("data-name=\"") + name + "\" data-run=\"2\">";
        const std::size_t at = page.find(cell);
        ASSERT_NE(at, std::string::npos) << name;
        const double shown = std::stod(page.substr(at + cell.size(), 20));
        const QString inWindow = form->FigureShown(name).section(' ', 0, 0);
        EXPECT_NEAR(shown, inWindow.toDouble(), 0.006) << name;
    }
    EXPECT_NE(page.find("2 runs x 256 samples"), std::string::npos);
}

// Save Report as a user reaches it: the menu, the signal question where the
// window asks it, and the file dialog. Returns the page, empty when none
// was written; `asked` collects the questions.
std::string SaveReportFromMenu(TAnalysisForm* form, const QString& file,
                               std::optional<std::vector<double>> answer,
                               std::vector<platform::NumbersRequest>& asked) {
    auto previousSave = platform::SetSaveFileAnswerer(
        [&](const platform::FileDialogRequest&) -> std::optional<QString> { return file; });
    auto previousNumbers = platform::SetNumbersAnswerer([&](const platform::NumbersRequest& r) {
        asked.push_back(r);
        return answer;
    });
    QApplication::setActiveWindow(form);
    form->MenuFile->popup(form->mapToGlobal(QPoint(0, 0)));
    QTest::keyClick(form->MenuFile, Qt::Key_R); // Save &Report...
    platform::SetSaveFileAnswerer(previousSave);
    platform::SetNumbersAnswerer(previousNumbers);
    QFile page(file);
    if (!page.open(QIODevice::ReadOnly))
        return {};
    return page.readAll().toStdString();
}

// The set-up row of a page, as text.
std::string SetupRow(const std::string& page, const std::string& caption) {
    const std::string head = "<tr><th scope=\"row\">" + caption + "</th><td>";
    const std::size_t at = page.find(head);
    if (at == std::string::npos)
        return "(no row " + caption + ")";
    const std::size_t from = at + head.size();
    return page.substr(from, page.find("</td>", from) - from);
}

bool HasValue(const std::string& page, const std::string& figure) {
    return page.find("data-name=\"" + figure + "\" data-value=") != std::string::npos;
}

// On the simulated module the window knows the module, its port, the coding,
// the input and the sine on the channel: the page tells them and gives the
// offset and gain error without a question.
TEST_F(JoinedRunsAnalysis, SavedReportTellsTheSimulatedSetUpAndItsSine) {
    auto* form = AnalysisOfRuns(1);
    ASSERT_NE(form, nullptr);
    QTemporaryDir folder;
    std::vector<platform::NumbersRequest> asked;
    const std::string page =
        SaveReportFromMenu(form, folder.filePath("page.html"), std::nullopt, asked);
    ASSERT_FALSE(page.empty());
    EXPECT_TRUE(asked.empty());
    EXPECT_NE(SetupRow(page, "Module").find("(simulated) on \\\\.\\COM2"), std::string::npos)
        << SetupRow(page, "Module");
    EXPECT_EQ(SetupRow(page, "Module").rfind("not known", 0), std::string::npos);
    EXPECT_EQ(SetupRow(page, "Coding"), "unipolar, codes 0 ... 4095");
    EXPECT_EQ(SetupRow(page, "Input"), "single-ended");
    EXPECT_EQ(SetupRow(page, "Applied sine"),
              "2.100 V amplitude about 2.048 V (the simulated input&#39;s)");
    EXPECT_TRUE(HasValue(page, "offset_error_lsb"));
    EXPECT_TRUE(HasValue(page, "gain_error_lsb"));
    EXPECT_EQ(page.find("give --signal"), std::string::npos);
}

// A loaded file: its settings line tells the set-up and the sine; a file
// that does not record the sine makes the window ask for it, and the
// answer (or not knowing it, or cancelling) is what the page shows.
TEST_F(JoinedRunsAnalysis, LoadedFileGivesTheSetUpAndAnUnknownSineIsAskedFor) {
    ChooseSize("256");
    SampleForm->SampleButtonClick(SampleForm->SampleButton);
    ASSERT_NE(UploadGraphForm, nullptr);
    QTemporaryDir folder;
    const QString plain = folder.filePath("plain.txt");
    ASSERT_TRUE(UploadGraphForm->SaveToFile(plain, '\t'));
    // The same records with the set-up a capture records.
    QFile in(plain);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray text = in.readAll();
    const qsizetype settings = text.indexOf("\n;~ ");
    ASSERT_GE(settings, 0);
    qsizetype end = text.indexOf('\n', settings + 1);
    if (text[end - 1] == '\r')
        --end;
    text.insert(end, " Module=Birch Port=/dev/ttyUSB0 Coding=unipolar Input=differential "
                     "Signal=2.09:2.05");
    const QString recorded = folder.filePath("recorded.txt");
    QFile out(recorded);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    out.close();

    TGraphForm* withSetup = UploadGraphForm->LoadFromFile(recorded);
    ASSERT_NE(withSetup, nullptr);
    withSetup->MenuAnalysis->trigger();
    std::vector<platform::NumbersRequest> asked;
    std::string page = SaveReportFromMenu(withSetup->findChild<TAnalysisForm*>(),
                                          folder.filePath("recorded.html"), std::nullopt, asked);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(SetupRow(page, "Module"), "Birch on /dev/ttyUSB0");
    EXPECT_EQ(SetupRow(page, "Input"), "differential");
    EXPECT_EQ(SetupRow(page, "Applied sine"),
              "2.090 V amplitude about 2.050 V (as the file records it)");
    EXPECT_TRUE(HasValue(page, "gain_error_lsb"));
    withSetup->close();

    TGraphForm* bare = UploadGraphForm->LoadFromFile(plain);
    ASSERT_NE(bare, nullptr);
    bare->MenuAnalysis->trigger();
    auto* form = bare->findChild<TAnalysisForm*>();
    ASSERT_NE(form, nullptr);
    // Cancelled: no page.
    page = SaveReportFromMenu(form, folder.filePath("cancelled.html"), std::nullopt, asked);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].text.contains(form->cbxChannel->currentText().toLower()))
        << asked[0].text.toStdString();
    ASSERT_EQ(asked[0].fields.size(), 2u);
    EXPECT_TRUE(page.empty());
    EXPECT_FALSE(QFile::exists(folder.filePath("cancelled.html")));
    // Not known: the page says so, and not in the command line's words.
    page = SaveReportFromMenu(form, folder.filePath("unknown.html"),
                              std::vector<double>{0.0, 2.048}, asked);
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(SetupRow(page, "Applied sine"), "not known");
    EXPECT_FALSE(HasValue(page, "gain_error_lsb"));
    EXPECT_NE(page.find("none was given when the report was saved"), std::string::npos);
    EXPECT_EQ(page.find("give --signal"), std::string::npos);
    // Given: the offset and gain error against it.
    page = SaveReportFromMenu(form, folder.filePath("given.html"), std::vector<double>{2.1, 2.048},
                              asked);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(SetupRow(page, "Applied sine"),
              "2.100 V amplitude about 2.048 V (as given when the report was saved)");
    EXPECT_TRUE(HasValue(page, "offset_error_lsb"));
    EXPECT_TRUE(HasValue(page, "gain_error_lsb"));
    bare->close();
}

TEST_F(RealTimeAnalysis, PlotsAndFiguresAreSaved) {
    Connect();
    for (int i = 0; i < 40; ++i)
        ReadingTick();
    GraphForm->MenuAnalysis->trigger();
    auto* form = GraphForm->findChild<TAnalysisForm*>();
    ASSERT_NE(form, nullptr);
    QTemporaryDir folder;
    QStringList suggested;
    auto previous = platform::SetSaveFileAnswerer(
        [&](const platform::FileDialogRequest& request) -> std::optional<QString> {
            suggested << request.initialFile;
            return folder.filePath(request.initialFile + "." + request.defaultExtension);
        });
    for (int tab = 0; tab < form->TabPlots->count(); ++tab) {
        form->TabPlots->setCurrentIndex(tab);
        form->MenuFileSavePng->trigger();
        form->MenuFileSaveSvg->trigger();
    }
    form->MenuFileSaveCsv->trigger();
    platform::SetSaveFileAnswerer(previous);

    const QString base = GraphForm->SuggestedFileName();
    EXPECT_EQ(suggested.front(), base + "_spectrum");
    EXPECT_EQ(suggested.back(), base + "_figures");
    for (const char* plot : {"spectrum", "dnl", "inl", "time"}) {
        const QImage picture(folder.filePath(base + "_" + plot + ".png"));
        EXPECT_EQ(picture.size(), TAnalysisForm::ExportSize) << plot;
        QFile drawing(folder.filePath(base + "_" + plot + ".svg"));
        ASSERT_TRUE(drawing.open(QIODevice::ReadOnly)) << plot;
        const QByteArray svg = drawing.readAll();
        EXPECT_TRUE(svg.contains("<svg")) << plot;
        EXPECT_TRUE(svg.contains("<path") || svg.contains("<polyline")) << plot;
    }
    QFile csv(folder.filePath(base + "_figures.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString(csv.readAll()).split('\n');
    EXPECT_EQ(lines[0], "name,value");
    EXPECT_EQ(lines[1],
              QString("fundamental_hz,%1").arg(form->SpectrumResult().FundamentalHz, 0, 'f', 3));
    EXPECT_TRUE(lines.contains(
        QString("sample_rate_sps,%1").arg(form->SpinSampleRate->value(), 0, 'f', 3)));
    EXPECT_TRUE(lines.contains("samples,41"));
    EXPECT_TRUE(lines.contains("dnl_max_lsb,nan"));

    // A place that cannot be written to is reported, not passed over.
    platform::ShownMessageBoxes().clear();
    EXPECT_FALSE(form->SavePlotPng("/nonexistent-folder/plot.png"));
    EXPECT_FALSE(form->SaveFiguresCsv("/nonexistent-folder/figures.csv"));
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 2u);
    EXPECT_TRUE(platform::ShownMessageBoxes()[0].text.contains("/nonexistent-folder/plot.png"));
}

} // namespace

// The channel box shows the whole name of the channel chosen.
TEST_F(RealTimeAnalysis, ChannelBoxShowsTheWholeName) {
    Connect();
    for (int i = 0; i < 3; ++i)
        ReadingTick();
    GraphForm->MenuAnalysis->trigger();
    auto* form = GraphForm->findChild<TAnalysisForm*>();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    QComboBox* box = form->cbxChannel;
    ASSERT_EQ(box->currentText(), "Channel 0");
    QStyleOptionComboBox option;
    option.initFrom(box);
    const QRect text = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, box);
    EXPECT_GE(text.width(), box->fontMetrics().horizontalAdvance("Channel 19"));
    form->close();
}

// After Clear Data or a new Length the graph's slots no longer follow the
// times of the readings they held: the rate rests on the readings whose times
// are known and in order, and says how many intervals that is.
TEST_F(RealTimeAnalysis, RateAfterClearDataOrANewLengthIsMeasured) {
    Connect();
    const auto readings = [this](int n) {
        double first = 0;
        for (int i = 0; i < n; ++i) {
            ReadingTick();
            if (i == 0)
                first = double(clock.NowMicros()) / 1000;
        }
        return 1000.0 * (n - 1) / (double(clock.NowMicros()) / 1000 - first);
    };
    readings(50);
    const auto length =
        std::find_if(GraphForm->MenuLengthRecords.begin(), GraphForm->MenuLengthRecords.end(),
                     [](QAction* item) { return item->text() == "64 records"; });
    ASSERT_NE(length, GraphForm->MenuLengthRecords.end());
    struct Case {
        const char* name;
        std::function<void()> action;
        int after;
    } cases[] = {
        {"clear", [] { GraphForm->MenuFileClearData->trigger(); }, 25},
        {"length", [&] { (*length)->trigger(); }, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readings(30);
        c.action();
        const double rate = readings(c.after);
        GraphForm->MenuAnalysis->trigger();
        auto* form = GraphForm->findChild<TAnalysisForm*>();
        ASSERT_NE(form, nullptr);
        form->btnRefresh->click();
        EXPECT_NEAR(form->SpinSampleRate->value(), rate, 0.02 * rate)
            << form->RateNote().toStdString();
        EXPECT_TRUE(form->RateNote().contains(QString("over %1 intervals").arg(c.after - 1)))
            << form->RateNote().toStdString();
        form->close();
    }
}
