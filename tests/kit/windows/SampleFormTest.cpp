// The sampling tool: a burst taken by the simulated kit firmware at 6 ksps and
// brought to a new graph window, cancelled at each stage, and fed odd replies.
#include "ConverterSettings.h"
#include "GraphForm.h"
#include "GraphPainter.h"
#include "MainForm.h"
#include "PanelFixture.h"
#include "SampleForm.h"
#include "SamplingFixture.h"
#include "SerialForm.h"
#include "SessionFixture.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Follows one burst through the whole chain: the size goes to the firmware, the burst is taken and
// brought over sample by sample into a new graph window, and the codes there are compared with
// those the simulated converter made. The signal is then measured from the codes alone, and last
// the learned transfer time is checked.
TEST_F(SamplingFixture, BurstOfChannelTwoBecomesAnUploadGraph) {
    ChooseSize("1024");
    // The size is sent as four hexadecimal digits: 1024 is 0400. The firmware's own count on the
    // next line shows that the command arrived.
    EXPECT_EQ(SampleForm->QueryLabel->text(), "Z0400");
    EXPECT_EQ(bench->module().firmware().SampleCount(), 1024u);
    // 1024 samples at 6000 a second last 0.1707 s, and at the starting estimate of 65 ms a sample
    // the transfer takes 1024 x 0.065 = 66.56 s.
    EXPECT_EQ(SampleForm->LabelSampleTime->text(),
              "0.171 seconds worth of data, plus approx. 66.6 seconds to transfer data");

    // With automatic reading on, the check on Timer1 after the run means something: the tool has
    // to have stopped the timer.
    MainForm->AUTOREADcheckbox->setChecked(true);
    SampleForm->SampleButtonClick(SampleForm->SampleButton);
    EXPECT_EQ(SampleForm->ModalResult(), 1); // the tool closes
    EXPECT_FALSE(RouteToUploadGraph);
    EXPECT_FALSE(MainForm->Timer1->isActive()); // the Sample! menu gives it back

    ASSERT_NE(UploadGraphForm, nullptr);
    EXPECT_TRUE(UploadGraphForm->windowTitle().startsWith("(Sample Run 1) 6.000000 ksps "))
        << UploadGraphForm->windowTitle().toStdString();
    EXPECT_TRUE(UploadGraphForm->Unsaved);
    EXPECT_TRUE(UploadGraphForm->isVisible());
    OvGraphPainter* upload = UploadGraphForm->Painter;
    EXPECT_EQ(upload->NumRecords(), 1024u);
    EXPECT_TRUE(upload->Channel(2).Enabled);
    EXPECT_EQ(upload->Channel(2).PlotColor, GraphForm->Painter->Channel(2).PlotColor);

    // Exactly what the converter produced, sample for sample.
    const std::vector<uint16_t>& produced = bench->module().firmware().Samples();
    ASSERT_EQ(produced.size(), 1024u);
    std::vector<int> expected;
    // The converter's code is the upper 12 bits of the 16-bit word, so 0x3E80 becomes 0x3E8, which
    // is 1000.
    for (uint16_t raw : produced)
        expected.push_back(raw >> 4);
    const std::vector<int> codes = UploadedCodes(2);
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(CodeLabels[2]->text(), QString::number(expected.back()));

    // A 50 Hz sine of 1 V sampled at 6 ksps: 120 samples a period, 1000 codes peak.
    const auto [lo, hi] = std::minmax_element(codes.begin(), codes.end());
    // Half the distance between the extremes is the amplitude. With 120 samples a period the
    // nearest sample lies at most 1.5 degrees off the peak, which costs about 0.3 code; rounding
    // takes the rest of the tolerance.
    EXPECT_NEAR((*hi - *lo) / 2.0, 1000.0, 2.0);
    int crossings = 0;
    // Counts upward crossings of the middle code, one for each period.
    for (size_t i = 1; i < codes.size(); ++i)
        if (codes[i - 1] < 2048 && codes[i] >= 2048)
            ++crossings;
    const double seconds = 1024 / 6000.0;
    // The burst holds about 8.5 periods, so 8 or 9 crossings are counted depending on the phase.
    // That gives 46.9 or 52.7 Hz, both within the tolerance of 6.
    EXPECT_NEAR(crossings / seconds, 50.0, 6.0);
    // A finer measure than the crossings: the codes are correlated with a cosine and a sine at
    // each frequency from 30 to 70 Hz in steps of 0.5, and the strongest wins. Taking the
    // hypotenuse of both sums makes the result independent of the phase at which the burst began.
    // The middle code is subtracted first, as a constant offset would add to the sums.
    double best = 0, bestHz = 0;
    for (double hz = 30; hz <= 70; hz += 0.5) {
        double re = 0, im = 0;
        for (size_t i = 0; i < codes.size(); ++i) {
            const double phase = 2 * std::numbers::pi * hz * double(i) / 6000.0;
            re += (codes[i] - 2048) * std::cos(phase);
            im += (codes[i] - 2048) * std::sin(phase);
        }
        if (std::hypot(re, im) > best) {
            best = std::hypot(re, im);
            bestHz = hz;
        }
    }
    EXPECT_NEAR(bestHz, 50.0, 0.5);

    // The learned estimate follows the measured transfer, to the millisecond.
    EXPECT_LT(SampleForm->SecondsPerSampleTransfer, 0.065);
    // At least the line time of "U", its echo and a 7-character reply at 9600 baud.
    EXPECT_GT(SampleForm->SecondsPerSampleTransfer, 0.2 * 0.065 + 0.8 * 0.008);
}

TEST_F(SamplingFixture, SummaryReportsTheMeasuredTimes) {
    ChooseSize("64");
    SampleForm->cbSummary->setChecked(true);
    // Emptied so that the summary is the one box counted after the run.
    platform::ShownMessageBoxes().clear();
    SampleForm->SampleButtonClick();
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    const QString text = platform::ShownMessageBoxes()[0].text;
    double total = 0, transfer = 0, perSample = 0;
    // sscanf returns the number of values it read, so 3 means the whole wording up to the last
    // number matched.
    ASSERT_EQ(std::sscanf(text.toLatin1().constData(),
                          "Total elapsed time %lf sec.\n%lf sec transfer time; %lf msec per sample",
                          &total, &transfer, &perSample),
              3)
        << text.toStdString();
    EXPECT_GT(transfer, 0.0); // under one second, yet not counted as nothing
    EXPECT_LT(transfer, 10.0);
    // Rounding to 10 ms moves the shown transfer time by up to 5 ms, which spread over 64 samples
    // is about 0.08 ms in this quotient.
    EXPECT_NEAR(perSample, transfer * 1000 / 64, 5.0 / 64); // the transfer is shown to 10 ms
    // The old value in this mix is the 65 ms the tool starts with, so the check holds for the
    // first run after start-up. perSample is in milliseconds, the estimate in seconds.
    EXPECT_NEAR(SampleForm->SecondsPerSampleTransfer, 0.2 * 0.065 + 0.8 * perSample / 1000, 1e-4);
    // The next estimate uses what was learned.
    ChooseSize("1024");
    EXPECT_EQ(SampleForm->LabelSampleTime->text(),
              QString::asprintf("0.171 seconds worth of data, plus approx. %4.1f seconds to "
                                "transfer data",
                                1024 * SampleForm->SecondsPerSampleTransfer));
}

// The samples stream in without painting each one; the windows still paint,
// the progress moves and the labels follow, at the tool's turns of the messages.
TEST_F(SamplingFixture, TransferPaintsAndShowsProgressAtItsTurns) {
    ChooseSize("1024");
    struct PaintCounter : QObject {
        int paints = 0;
        // Returning false lets the event go on to the painter, so counting does not stop the
        // painting.
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    std::vector<int> progress;
    QStringList codes;
    int receivedShown = 0;
    // The connection is kept so that it can be cut before the final checks.
    const QMetaObject::Connection received = QObject::connect(
        SerialForm->EditHwRecv, &QLineEdit::textChanged, [&receivedShown] { ++receivedShown; });
    // Actions are set up before SampleButtonClick, because that call returns only when the run is
    // over.
    When("Sampling Tool: Transferring Data...", [&] {
        // Forgets what the commands before the transfer put in the receive field.
        receivedShown = 0;
        UploadGraphForm->Painter->installEventFilter(&counter);
        auto* tick = new QTimer(SampleForm);
        // A timer of zero interval fires whenever the event loop gets a turn, so it sees exactly
        // what the user could see at those moments. Storing a value only when it differs from the
        // last one makes the list lengths count visible changes.
        tick->setInterval(0);
        QObject::connect(tick, &QTimer::timeout, [&] {
            if (progress.empty() || progress.back() != SampleForm->ProgressBarUpload->value())
                progress.push_back(SampleForm->ProgressBarUpload->value());
            if (codes.isEmpty() || codes.back() != CodeLabels[2]->text())
                codes.push_back(CodeLabels[2]->text());
        });
        tick->start();
    });
    SampleForm->SampleButtonClick();
    ASSERT_EQ(SampleForm->ModalResult(), 1);
    EXPECT_GT(progress.size(), 20u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(codes.size(), 20);
    // About 10 s of line time: a paint every 40 ms or so, not one a sample.
    EXPECT_GT(counter.paints, 20);
    // Ten seconds at one paint every 40 ms give about 250 paints, well under the limit, while
    // painting each sample would give over a thousand.
    EXPECT_LT(counter.paints, 400);
    // The serial window's receive field shows the last chunk once, at the end.
    QObject::disconnect(received);
    EXPECT_LE(receivedShown, 1);
    EXPECT_TRUE(SerialForm->EditHwRecv->text().endsWith(">"))
        << SerialForm->EditHwRecv->text().toStdString();
    // At the end every field shows the last sample and the whole run.
    const std::vector<int> uploaded = UploadedCodes(2);
    EXPECT_EQ(CodeLabels[2]->text(), QString::number(uploaded.back()));
    EXPECT_FALSE(UploadGraphForm->EditMeanCode->text().isEmpty());
    // The quick way of taking in samples must not outlast the transfer: the painter pumps each
    // point again and the reading labels are no longer held back.
    EXPECT_TRUE(UploadGraphForm->Painter->PumpEachPoint());
    EXPECT_FALSE(MainForm->ReadingLabelsDeferred);
}

TEST_F(SamplingFixture, CancelDuringTheBurstSendsOneAbort) {
    // At 6 ksps this burst lasts about 1.4 s, which leaves time to cancel while it is still being
    // taken.
    ChooseSize("8192");
    When("Sampling Tool: Acquiring Data...", [] { SampleForm->HaltButton->click(); });
    // Counted after the size was chosen, so that command is not in the difference.
    const uint64_t written = bench->BytesWritten();
    SampleForm->SampleButtonClick();
    EXPECT_EQ(SampleForm->windowTitle(), "Sampling Tool: Ready");
    EXPECT_EQ(bench->BytesWritten() - written, 2u); // "C", then ">" once
    EXPECT_EQ(UploadGraphForm, nullptr);
    EXPECT_EQ(SampleForm->ModalResult(), 0);
    EXPECT_TRUE(SampleForm->SampleButton->isEnabled());
    EXPECT_FALSE(bench->module().firmware().Sampling());
    EXPECT_LT(bench->module().firmware().Samples().size(), 8192u);
}

TEST_F(SamplingFixture, CancelDuringTheTransferKeepsTheSamples) {
    ChooseSize("256");
    When("Sampling Tool: Transferring Data...", [] {
        // The run is cancelled from a timer that waits for 20 records, not at the change of the
        // title, so that there are samples to keep.
        auto* later = new QTimer(SampleForm);
        later->setInterval(0);
        QObject::connect(later, &QTimer::timeout, [later] {
            if (UploadGraphForm->Painter->ThisRecord() >= 20) {
                // Stopped before the click, so the cancel is given once even if the click lets
                // more events run.
                later->stop();
                SampleForm->HaltButton->click();
            }
        });
        later->start();
    });
    SampleForm->SampleButtonClick();
    EXPECT_EQ(SampleForm->windowTitle(), "Sampling Tool: Canceled");
    ASSERT_NE(UploadGraphForm, nullptr);
    const unsigned kept = UploadGraphForm->Painter->ThisRecord();
    EXPECT_GE(kept, 20u);
    EXPECT_LT(kept, 256u);
    const std::vector<uint16_t>& produced = bench->module().firmware().Samples();
    // Checks only the records below the last position, each against the sample the firmware holds
    // at the same index.
    for (unsigned r = 0; r < kept; ++r)
        EXPECT_EQ(UploadGraphForm->Painter->Channel(2).Data[int(r)], produced[r] >> 4) << r;
    EXPECT_FALSE(RouteToUploadGraph);
    EXPECT_EQ(SampleForm->ModalResult(), 0);
}

TEST_F(SamplingFixture, EndOfDataStopsAndFits) {
    ChooseSize("32");
    // The tool still expects 32 samples while the firmware is told 16 (0010 in hexadecimal), so
    // the data ends halfway through the transfer.
    SerialForm->Link->AppQuery("Z0010"); // the firmware takes only 16
    SampleForm->SampleButtonClick();
    EXPECT_EQ(SampleForm->windowTitle(), "Sampling Tool: Canceled");
    EXPECT_TRUE(UploadGraphForm->Painter->AutoScale());
    // ThisRecord is the index of the last record, counted from 0.
    EXPECT_EQ(UploadGraphForm->Painter->ThisRecord(), 15u); // all sixteen samples kept
    // Sixteen samples and the reply that ended the data: a refused reply moves the bar too.
    EXPECT_EQ(SampleForm->ProgressBarUpload->value(), 17);
    // The window keeps the size that was asked for, although half of it stays unfilled.
    EXPECT_EQ(UploadGraphForm->Painter->NumRecords(), 32u);
}

TEST_F(SamplingFixture, UnpluggedCableEndsTheTransfer) {
    ChooseSize("128");
    When("Sampling Tool: Transferring Data...", [this] { bench->Unplug(); });
    SampleForm->SampleButtonClick();
    EXPECT_EQ(SampleForm->windowTitle(), "Sampling Tool: Canceled");
    EXPECT_FALSE(RouteToUploadGraph);
    ASSERT_NE(UploadGraphForm, nullptr);
}

TEST_F(SamplingFixture, NoSizeChosenDoesNothing) {
    // A size that is no number leaves the count at 0, and each of the three buttons must then
    // return without sending a byte.
    ChooseSize("?");
    EXPECT_EQ(SampleForm->SampleCount, 0);
    const uint64_t written = bench->BytesWritten();
    SampleForm->SampleButtonClick();
    SampleForm->UploadButtonClick();
    SampleForm->BacktrackButtonClick();
    EXPECT_EQ(bench->BytesWritten(), written);
    EXPECT_EQ(UploadGraphForm, nullptr);
}

TEST_F(SamplingFixture, SecondRunOpensAnotherWindow) {
    ChooseSize("8");
    SampleForm->EditSampleTitle->setText("Noise test");
    // Without the time stamp the title is the same on every run and can be compared whole.
    SampleForm->cbTimeStamp->setChecked(false);
    SampleForm->SampleButtonClick();
    // The global pointer moves on to the newest window, so the first one is remembered here to
    // show that it stays open.
    TGraphForm* first = UploadGraphForm;
    SampleForm->SampleButtonClick();
    EXPECT_NE(UploadGraphForm, first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(UploadGraphForm->windowTitle(), "Noise test (Sample Run 2) 6.000000 ksps");
}

TEST_F(SamplingFixture, RunsJoinedInOneWindowInRunOrder) {
    ChooseSize("64");
    SampleForm->RunsSpinBox->setValue(3);
    EXPECT_TRUE(SampleForm->LabelSampleTime->text().contains("3 runs"))
        << SampleForm->LabelSampleTime->text().toStdString();
    std::vector<QString> captions;
    When("Sampling Tool: Transferring Data... run 2 of 3",
         [&] { captions.push_back(SampleForm->LabelSampleTime->text()); });
    SampleForm->SampleButtonClick();
    EXPECT_EQ(SampleForm->ModalResult(), 1);
    ASSERT_NE(UploadGraphForm, nullptr);
    EXPECT_TRUE(UploadGraphForm->windowTitle().startsWith("(Sample Runs 1-3) 6.000000 ksps"))
        << UploadGraphForm->windowTitle().toStdString();
    // Three runs of 64 share one window of 192 records, and RunStarts holds the first record of
    // each: 0, 64 and 128.
    EXPECT_EQ(UploadGraphForm->Painter->NumRecords(), 192u);
    EXPECT_EQ(UploadGraphForm->RunStarts, (std::vector<unsigned>{0, 64, 128}));
    // The last burst is the firmware's present one: it fills the last 64 records.
    const std::vector<uint16_t>& produced = bench->module().firmware().Samples();
    ASSERT_EQ(produced.size(), 64u);
    const std::vector<int> codes = UploadedCodes(2);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(codes[std::size_t(128 + i)], produced[std::size_t(i)] >> 4) << i;
    // Progress during run 2 told the run, the samples so far and the time left.
    ASSERT_FALSE(captions.empty());
    EXPECT_TRUE(captions[0].startsWith("Run 2 of 3, ")) << captions[0].toStdString();
    EXPECT_TRUE(captions[0].contains("% transferred, ")) << captions[0].toStdString();
    EXPECT_TRUE(captions[0].endsWith(" left")) << captions[0].toStdString();
    // The next series numbers its runs on.
    SampleForm->cbxRunWindows->setCurrentIndex(1);
    SampleForm->RunsSpinBox->setValue(2);
    TGraphForm* joined = UploadGraphForm;
    SampleForm->SampleButtonClick();
    EXPECT_NE(UploadGraphForm, joined);
    EXPECT_TRUE(UploadGraphForm->windowTitle().startsWith("(Sample Run 5) "))
        << UploadGraphForm->windowTitle().toStdString();
    EXPECT_EQ(UploadGraphForm->Painter->NumRecords(), 64u);
    EXPECT_EQ(UploadGraphForm->RunStarts, std::vector<unsigned>{0});
}

TEST_F(SamplingFixture, LinkFailureInALaterRunKeepsTheRunsAndNamesTheRun) {
    ChooseSize("32");
    SampleForm->RunsSpinBox->setValue(4);
    When("Sampling Tool: Transferring Data... run 3 of 4", [this] { bench->Unplug(); });
    platform::ShownMessageBoxes().clear();
    SampleForm->SampleButtonClick();
    EXPECT_EQ(SampleForm->windowTitle(), "Sampling Tool: Canceled");
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    EXPECT_TRUE(platform::ShownMessageBoxes()[0].text.contains("run 3 of 4"))
        << platform::ShownMessageBoxes()[0].text.toStdString();
    ASSERT_NE(UploadGraphForm, nullptr);
    // Two runs of 32 fill records 0 to 63.
    EXPECT_GE(UploadGraphForm->Painter->ThisRecord(), 63u); // runs 1 and 2 kept
    // The start of run 3 is noted though that run broke off; run 4 never began and has none.
    EXPECT_EQ(UploadGraphForm->RunStarts, (std::vector<unsigned>{0, 32, 64}));
}

// A module whose replies sometimes pause for longer than the quiet time (a
// busy computer, a slow adapter): every run of a series still completes.
class StalledRepliesFixture : public SamplingFixture {
protected:
    sim::BenchOptions BenchForSampling() override {
        // Starts from the base fixture's options, so the stalls are the one difference from the
        // other sampling tests.
        sim::BenchOptions options = SamplingFixture::BenchForSampling();
        options.faults.stallMillis = 200; // four times the quiet time of a reply
        options.faults.stallEvery = 7;
        return options;
    }
};

TEST_F(StalledRepliesFixture, ThreeRunsCompleteWhenRepliesStall) {
    ChooseSize("32");
    SampleForm->RunsSpinBox->setValue(3);
    SampleForm->cbxRunWindows->setCurrentIndex(0); // one window for all runs
    ASSERT_TRUE(SampleForm->OneWindowForAllRuns());
    platform::ShownMessageBoxes().clear();
    SampleForm->SampleButton->click();
    // The text after << is evaluated only when the check fails, so the first box is not touched
    // while the list is empty.
    EXPECT_TRUE(platform::ShownMessageBoxes().empty())
        << platform::ShownMessageBoxes()[0].text.toStdString();
    ASSERT_NE(UploadGraphForm, nullptr);
    EXPECT_TRUE(UploadGraphForm->windowTitle().startsWith("(Sample Runs 1-3)"));
    EXPECT_EQ(UploadGraphForm->RunStarts, (std::vector<unsigned>{0, 32, 64}));
    // 95 is the last index of 3 x 32 records.
    EXPECT_GE(UploadGraphForm->Painter->ThisRecord(), 95u);
    // Shows that the stalls really happened; without them the test would pass and prove nothing.
    EXPECT_GT(bench->module().StalledReplies(), 3u);
}

// A noisy line: each sample whose exchange was damaged is asked again, every
// run completes with its samples in place, and the summary counts the repeats.
TEST_F(SamplingFixture, GarbledLineRunsCompleteAndTheSummaryCountsTheRepeats) {
    sim::Faults noisy;
    noisy.garbleEvery = 300; // once connected: the standard load does not mend lines
    bench->SetFaults(noisy);
    ChooseSize("1024");
    SampleForm->RunsSpinBox->setValue(2);
    SampleForm->cbSummary->setChecked(true);
    platform::ShownMessageBoxes().clear();
    SampleForm->SampleButton->click();
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    const QString summary = platform::ShownMessageBoxes()[0].text;
    // The $ ties the count of repeats to the end of the summary.
    const QRegularExpressionMatch repeats =
        QRegularExpression("\\n(\\d+) samples were asked again after a damaged reply$")
            .match(summary);
    ASSERT_TRUE(repeats.hasMatch()) << summary.toStdString();
    EXPECT_GE(repeats.captured(1).toInt(), 10);
    ASSERT_NE(UploadGraphForm, nullptr);
    const std::vector<int> codes = UploadedCodes(2);
    ASSERT_EQ(codes.size(), 2048u);
    // A noiseless 1 V 50 Hz sine bends by at most 3 codes a sample (and one of
    // rounding each side); a sample out of its place bends it by tens.
    for (std::size_t i = 2; i < codes.size(); ++i) {
        // The difference below reaches back two samples. At i = 1024 and 1025 it would mix two
        // bursts, which need not join smoothly; from 1026 on it lies inside the second run.
        if (i % 1024 >= 2) { // not across the start of a run
            // The second difference of a sine is at most its peak times the square of the phase
            // step: 1000 x (2 pi / 120)^2 is about 2.7 codes.
            ASSERT_LE(std::abs(codes[i] - 2 * codes[i - 1] + codes[i - 2]), 5) << "sample " << i;
        }
    }
}

// Without a module (Esc at start-up) Begin says why it cannot run and opens no
// window that would later ask to be saved.
TEST_F(SessionFixture, BeginWithoutAModuleSaysWhyAndOpensNoWindow) {
    FirmwareInCurrentFolder();
    // FormShow waits in the serial window, so the key press has to be queued before the call.
    QTimer::singleShot(0, SerialForm, [] { QTest::keyClick(SerialForm, Qt::Key_Escape); });
    MainForm->FormShow(MainForm);
    ASSERT_EQ(MainForm->windowTitle(), "QDC7316 Evaluation Kit - Not Connected");
    platform::ShownMessageBoxes().clear();
    const uint64_t written = bench->BytesWritten();
    bool stillOpen = false;
    // Queued for the same reason: triggering the menu returns when the tool closes, and the Esc at
    // the end of this action closes it.
    QTimer::singleShot(0, SampleForm, [&] {
        // A valid size is chosen so that the missing module is the reason the run is refused, not
        // a missing size.
        SampleForm->SampleSizeComboBox->setCurrentText("64");
        SampleForm->SampleSizeComboBoxChange();
        QTest::mouseClick(SampleForm->SampleButton, Qt::LeftButton);
        // Noted before Esc, to show that the refusal itself leaves the tool open.
        stillOpen = SampleForm->isVisible();
        QTest::keyClick(SampleForm, Qt::Key_Escape);
    });
    MainForm->menuSample1->trigger();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(UploadGraphForm, nullptr);
    EXPECT_EQ(bench->BytesWritten(), written);
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::ShownMessageBoxes()[0].text,
              "No module is connected: sampling needs the kit firmware running. Connect the kit "
              "with View, COM Port Debug, then Ok.");
}

// A long run asks before Esc, Cancel or the close button stop it.
class StopQuestionFixture : public SamplingFixture {
protected:
    // Does the action once the transfer has gone on past the question's threshold.
    void WhenLong(std::function<void()> action) {
        When("Sampling Tool: Transferring Data...", [action] {
            // The timer polls at each turn of the event loop until the transfer is far enough,
            // then stops itself before acting, so the action runs once even when it opens a
            // question that processes events. Both lambdas hold their own copy of the action, as
            // they run after WhenLong has returned.
            auto* later = new QTimer(SampleForm);
            later->setInterval(0);
            QObject::connect(later, &QTimer::timeout, [later, action] {
                // At that pace a run of 1024 samples takes about 11 s, so several seconds are left
                // for the action to stop it.
                if (UploadGraphForm->Painter->ThisRecord() >= 600) { // about 6.5 s in
                    later->stop();
                    action();
                }
            });
            later->start();
        });
    }
    static bool Asked() {
        // Looks through all recorded boxes for the exact wording, so other messages do not count
        // as the question.
        for (const auto& call : platform::ShownMessageBoxes())
            if (call.text == "Stop the sampling run? The samples transferred so far are kept.")
                return true;
        return false;
    }
};

TEST_F(StopQuestionFixture, EscAnsweredNoGoesOnAndCancelAnsweredYesStops) {
    ChooseSize("1024");
    platform::ShownMessageBoxes().clear();
    // The answer for the first question; the action changes it to yes before the second, so one
    // run goes through both outcomes.
    boxAnswer = platform::IDNO;
    WhenLong([this] {
        QTest::keyClick(SampleForm, Qt::Key_Escape);
        EXPECT_TRUE(Asked());
        EXPECT_TRUE(SampleForm->HaltButton->isEnabled()); // still running
        boxAnswer = platform::IDYES;
        SampleForm->HaltButton->click();
    });
    SampleForm->SampleButtonClick();
    EXPECT_EQ(SampleForm->windowTitle(), "Sampling Tool: Canceled");
    // One question for Esc and one for Cancel, with no further box when the run ends.
    EXPECT_EQ(platform::ShownMessageBoxes().size(), 2u);
    const unsigned kept = UploadGraphForm->Painter->ThisRecord();
    EXPECT_GE(kept, 600u);
    // A full run would end at index 1023, so a lower one shows that the run was cut short.
    EXPECT_LT(kept, 1023u);
}

TEST_F(StopQuestionFixture, CloseButtonStopsTheRunThenClosesTheTool) {
    ChooseSize("1024");
    SampleForm->show();
    boxAnswer = platform::IDYES;
    platform::ShownMessageBoxes().clear();
    // Closing during a run must first end the transfer and then close the tool, without a second
    // close from the user.
    WhenLong([] { SampleForm->close(); });
    SampleForm->SampleButtonClick();
    EXPECT_TRUE(Asked());
    EXPECT_FALSE(SampleForm->isVisible());
    ASSERT_NE(UploadGraphForm, nullptr);
    EXPECT_GE(UploadGraphForm->Painter->ThisRecord(), 600u);
    EXPECT_FALSE(RouteToUploadGraph);
}

TEST_F(StopQuestionFixture, ShortRunStopsWithoutAQuestionAndTeachesTheEstimate) {
    ChooseSize("256");
    platform::ShownMessageBoxes().clear();
    const double before = SampleForm->SecondsPerSampleTransfer;
    When("Sampling Tool: Transferring Data...", [] {
        auto* later = new QTimer(SampleForm);
        later->setInterval(0);
        QObject::connect(later, &QTimer::timeout, [later] {
            // Forty records are far below the 600 at which the other tests expect the question.
            if (UploadGraphForm->Painter->ThisRecord() >= 40) {
                later->stop();
                QTest::keyClick(SampleForm, Qt::Key_Escape);
            }
        });
        later->start();
    });
    SampleForm->SampleButtonClick();
    EXPECT_EQ(SampleForm->windowTitle(), "Sampling Tool: Canceled");
    EXPECT_TRUE(platform::ShownMessageBoxes().empty());
    // The measured time per sample of the stopped run counts for the next estimate.
    EXPECT_NE(SampleForm->SecondsPerSampleTransfer, before);
    // The measured time is well under the starting 65 ms, so even a short run pulls the estimate
    // down.
    EXPECT_LT(SampleForm->SecondsPerSampleTransfer, before);
}

// Transfer replies one at a time, against a scripted firmware.
class TransferFixture : public PanelFixture {
protected:
    // Puts in place by hand what a run has ready when its transfer starts: an upload window,
    // readings routed to it, a sample count and a matching progress range. The base fixture goes
    // first, as it supplies SampleForm and the port.
    void SetUp() override {
        PanelFixture::SetUp();
        UploadGraphForm = new TGraphForm;
        RouteToUploadGraph = true;
        SampleForm->SampleCount = 100;
        SampleForm->ProgressBarUpload->setRange(0, 100);
    }
    void TearDown() override {
        // Routing goes off before the window is deleted, so that no reading is sent to a deleted
        // window, and the pointer is cleared before the base fixture takes down the rest.
        RouteToUploadGraph = false;
        delete UploadGraphForm;
        UploadGraphForm = nullptr;
        PanelFixture::TearDown();
    }
    void Upload(const std::string& reply) {
        // A scripted answer is the echo of the command, the reply itself and the closing prompt.
        // Each call transfers one sample.
        port->answers['U'] = "U" + reply + ">";
        SampleForm->UploadButtonClick();
    }
};

// A reply is two hexadecimal digits of address followed by two or three data bytes, so 6 or 8
// digits. It is accepted when the address equals NextAddr, which then grows by the number of data
// bytes and wraps at 256: FE + 2 gives 00, and FF + 3 gives 02. Other lengths, a wrong address and
// the end mark are refused.
TEST_F(TransferFixture, RepliesAndAddresses) {
    struct Case {
        uint8_t expected; // NextAddr before the reply
        const char* reply;
        bool accepted;
        uint8_t next;
    } cases[] = {
        {0x00, "003E80", true, 0x02},     {0x02, "023E80", true, 0x04},
        {0x00, "023E80", false, 0x00},    {0xFE, "FE3E80", true, 0x00},
        {0x00, "003E8011", true, 0x03},   {0x03, "033E8011", true, 0x06},
        {0xFF, "FF3E8011", true, 0x02},   {0xFD, "FD3E8011", true, 0x00},
        {0x00, "003E8", false, 0x00},     {0x00, "003E801", false, 0x00},
        {0x00, "003E80112", false, 0x00}, {0x00, "", false, 0x00},
        {0x00, "END.", false, 0x00},
    };
    for (const Case& c : cases) {
        // A refused reply turns off the routing and the Halt button, so each case puts them back
        // on before its own reply.
        SampleForm->NextAddr = c.expected;
        RouteToUploadGraph = true;
        SampleForm->HaltButton->setEnabled(true);
        const int progress = SampleForm->ProgressBarUpload->value();
        const QString before = CodeLabels[0]->text();
        Upload(c.reply);
        // The bar moves on by one for a refused reply as well.
        EXPECT_EQ(SampleForm->ProgressBarUpload->value(), progress + 1) << c.reply;
        EXPECT_EQ(SampleForm->HaltButton->isEnabled(), c.accepted) << c.reply;
        EXPECT_EQ(RouteToUploadGraph, c.accepted) << c.reply;
        if (c.accepted) {
            EXPECT_EQ(SampleForm->NextAddr, c.next) << c.reply;
            // The word 3E80 shifted down by 4 bits is 3E8, or 1000; the third byte of the longer
            // replies does not change the code.
            EXPECT_EQ(CodeLabels[0]->text(), "1000") << c.reply;
            EXPECT_EQ(SampleForm->NextAddrLabel->text(),
                      QString::asprintf("%2.2X", unsigned(c.next)));
            EXPECT_EQ(SampleForm->Data1->text(), "3E");
            EXPECT_EQ(SampleForm->Data2->text(), "80");
        } else {
            EXPECT_EQ(CodeLabels[0]->text(), before) << c.reply;
        }
    }
}

TEST_F(TransferFixture, FailureEndsTheTransfer) {
    // Makes the query itself fail, unlike the refused replies above, where an answer did come.
    SerialForm->cbAppEnabled->setChecked(false); // AppQuery answers FAILURE
    SampleForm->NextAddr = 0;
    SampleForm->UploadButtonClick();
    // The result is 2 here, against 1 after a completed run.
    EXPECT_EQ(SampleForm->ModalResult(), 2);
    EXPECT_FALSE(RouteToUploadGraph);
}

TEST_F(TransferFixture, StepBackWrapsTheAddress) {
    port->answers['-'] = "-00>";
    SampleForm->NextAddr = 0;
    SampleForm->ProgressBarUpload->setValue(5);
    SampleForm->BacktrackButtonClick();
    // A step back takes off the two bytes of a sample, and the 8-bit address wraps from 00 to FE.
    // The bar goes back by one as well, from 5 to 4.
    EXPECT_EQ(SampleForm->NextAddr, 0xFE);
    EXPECT_EQ(SampleForm->NextAddrLabel->text(), "FE");
    EXPECT_EQ(SampleForm->ReplyLabel->text(), "00");
    EXPECT_EQ(SampleForm->ProgressBarUpload->value(), 4);
}

} // namespace
