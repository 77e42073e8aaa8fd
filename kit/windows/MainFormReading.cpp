// The main window's converter panel: the control byte, single and scan reads,
// the conversion of each reading, automatic reading on the timer, statistics
// and tare.
#include "MainForm.h"

#include "Conversion.h"
#include "ConverterSettings.h"
#include "GraphForm.h"
#include "GraphPainter.h"
#include "MessageBox.h"
#include "SerialForm.h"
#include "ValueQueue.h"

#include <QLocale>
#include <QScopeGuard>
#include <QSignalBlocker>

#include <cmath>
#include <optional>
#include <utility>

uint8_t ReadingHigh = 0;
uint8_t ReadingLow = 0;
uint16_t ReadingCode = 0;
int16_t ReadingSignedCode = 0;
int DisplayCode = 0;
QString CodeText;

namespace {
const char* const UnknownStatVolts = "+?.???V";
const char* const UnknownCode = "???";

// A reply whose length fits neither format: the read is ignored, not repeated.
const char* const StatusBadReply = "?";

const char* const VrefOutOfRange = "VREF Voltage should be from 0.5 to 10 V.";

const char* const IntervalRefused = "Read interval should be a whole number from 60 to 60000 msec.";

// The read interval a rate text names, if it names one the timer may use.
std::optional<int> IntervalOf(const QString& text) {
    bool ok = false;
    const int interval = text.trimmed().toInt(&ok);
    if (!ok || interval < TMainForm::ShortestReadInterval ||
        interval > TMainForm::LongestReadInterval)
        return std::nullopt;
    return interval;
}

QByteArray Query(TSerialLink* link, const QString& text) {
    return QByteArray(ModuleQuery(link, text.toLatin1().constData()));
}

bool IsFailure(const QByteArray& reply) {
    return reply == "FAILURE";
}

// The graph that receives readings now.
TGraphForm* ReceivingGraph() {
    return RouteToUploadGraph ? UploadGraphForm : GraphForm;
}
} // namespace

std::array<QComboBox*, 5> TMainForm::ControlFields() const {
    return {ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox5};
}

void TMainForm::CtrlWordComboBoxChange(QObject*) {
    // During a read (its values pump messages) the change waits for the read's end,
    // so that the byte and the channel never change under the values being filed.
    if (FReading) {
        FControlChangePending = true;
        return;
    }
    std::array<QString, 5> texts;
    QString joined;
    for (int i = 0; i < 5; ++i) {
        texts[i] = ControlFields()[i]->currentText();
        joined += texts[i];
    }
    SetControlByte(ComposeControlByte(texts));
    const ::ControlFields fields = ReadControlFields(joined);
    // A typed channel other than 0 to 7 keeps the channel in use.
    if (fields.channel)
        CurrentChannel = *fields.channel;
    BipolarMode = fields.bipolar;
    MinPossibleCode = BipolarMode ? -NumCodes / 2 : 0;
    MaxPossibleCode = BipolarMode ? NumCodes / 2 - 1 : NumCodes - 1;
    ScanMode = fields.scan;
    // A scan keeps the statistics on the channel chosen before it.
    if (!ScanMode)
        SetStatisticsChannel(CurrentChannel);
}

void TMainForm::SetControlByte(uint8_t byte) {
    ModuleQuery(Link, ControlByteQuery(byte).toLatin1().constData());
}

void TMainForm::SetVrefButtonClick(QObject*) {
    QString text = VrefEdit->text();
    const int v = text.indexOf('V');
    if (v >= 0) {
        text.remove(v, 1);
        VrefEdit->setText(text);
    }
    bool ok = false;
    const double volts = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(volts)) {
        platform::MessageBox("VREF Voltage field should contain a number.");
        VrefEdit->setText(DefaultVrefText);
        return;
    }
    if (volts < LowestVref || volts > HighestVref) {
        platform::MessageBox(VrefOutOfRange);
        VrefEdit->setText(QString::asprintf("%5.3f", Vref));
        return;
    }
    Vref = volts;
}

void TMainForm::ShowStatus(const QString& status) {
    StatusLabel->setText(status);
    StatusLabel->repaint();
}

bool TMainForm::ReadOneConversion(uint8_t& high, uint8_t& low) {
    const QByteArray reply = Query(Link, "R");
    if (IsFailure(reply))
        return false;
    if (auto raw = ParseSingleReply(reply)) {
        high = raw->high;
        low = raw->low;
    }
    return true;
}

void TMainForm::UpdateButtonClick(QObject*) {
    // A Read pressed while this read pumps messages would file its values inside it.
    if (FReading)
        return;
    {
        FReading = true;
        const auto readEnded = qScopeGuard([this] { FReading = false; });
        ReadOnce();
    }
    if (std::exchange(FControlChangePending, false))
        CtrlWordComboBoxChange(ComboBox2);
}

void TMainForm::ReadOnce() {
    const int channel = CurrentChannel;
    const bool timerWasEnabled = Timer1->isActive();
    Timer1->stop();
    StatusLabel->setVisible(true);
    bool failed = false;
    bool ignored = false;
    if (ScanMode) {
        ShowStatus("^");
        const QByteArray reply = Query(Link, "A");
        if (IsFailure(reply)) {
            failed = true;
        } else {
            ShowStatus("-");
            if (auto readings = ParseScanReply(reply)) {
                TGraphForm* graph = ReceivingGraph();
                const bool autoScale = graph && graph->Painter->AutoScale();
                if (graph)
                    graph->Painter->SetAutoScale(false);
                for (int k = 0; k < 8; ++k) {
                    ReadingHigh = (*readings)[k].high;
                    ReadingLow = (*readings)[k].low;
                    CurrentChannel = k;
                    ProcessReading(k);
                }
                if (graph)
                    graph->Painter->SetAutoScale(autoScale);
            } else {
                ignored = true;
            }
        }
    } else {
        ShowStatus("*");
        const QByteArray reply = Query(Link, "R");
        if (IsFailure(reply)) {
            failed = true;
        } else if (auto raw = ParseSingleReply(reply)) {
            ReadingHigh = raw->high;
            ReadingLow = raw->low;
            ProcessReading(channel);
        } else {
            // A module that stopped answering must not repeat its last reading.
            ignored = true;
        }
    }
    if (failed) {
        ShowStatus("!");
        StopAutoRead();
        ReadingHigh = 0;
        ReadingLow = 0;
        return;
    }
    ShowStatus(ignored ? StatusBadReply : " ");
    if (timerWasEnabled)
        Timer1->start();
}

double TMainForm::CodeToVolts() const {
    // A tare shifts the voltages of the channel it was taken on only.
    return ::CodeToVolts(BipolarMode ? ReadingSignedCode : ReadingCode,
                         FTareOffsets[std::size_t(FReadingChannel)], Vref);
}

QString TMainForm::VoltsText() const {
    return ::VoltsText(CodeToVolts(), DisplayCode, MinPossibleCode, MaxPossibleCode);
}

void TMainForm::ProcessReading() {
    ProcessReading(CurrentChannel);
}

void TMainForm::ProcessReading(int channel) {
    FReadingChannel = channel;
    const Codes codes = CodesOf({ReadingHigh, ReadingLow});
    ReadingCode = codes.code;
    ReadingSignedCode = codes.signedCode;
    DisplayCode = BipolarMode ? ReadingSignedCode : ReadingCode;
    CodeText = QString::number(DisplayCode);
    if (ReadingLabelsDeferred)
        FDeferredChannel = channel;
    else
        ShowReadingLabels(channel);
    Graph_Data_Point(unsigned(channel), DisplayCode);
    UpdateStatistics(channel);
}

void TMainForm::ShowReadingLabels(int channel) {
    VoltLabels[channel]->setText(VoltsText());
    CodeLabels[channel]->setText(CodeText);
}

void TMainForm::ShowDeferredReading() {
    if (FDeferredChannel < 0)
        return;
    ShowReadingLabels(FDeferredChannel);
    ShowRunningStatistics();
    FDeferredChannel = -1;
}

void TMainForm::ShowRunningStatistics() {
    CodeRms->setText(QString::asprintf("%7.4fV", FQueue->Rms()));
    VAvg->setText(QString::asprintf("%7.4fV", FQueue->Mean()));
    CodeAvg->setText(QString::number(AverageCode));
}

void TMainForm::UpdateStatistics(int channel) {
    if (channel != FStatisticsChannel) {
        if (ScanMode)
            return; // the other channels of a scan
        SetStatisticsChannel(channel);
    }
    const double volts = CodeToVolts();
    FLastStatisticsCode = DisplayCode;
    const bool fresh = std::exchange(FStatisticsFresh, false);
    if (fresh) {
        // The first reading of a newly chosen channel: nothing of the last one stays.
        FQueue->Clear(volts);
        AverageCode = DisplayCode;
    }
    FQueue->Add(volts);
    if (DisplayCode < MinCodeSeen) {
        MinCodeSeen = DisplayCode;
        VMin->setText(VoltsText());
        CodeMin->setText(CodeText);
    }
    if (DisplayCode > MaxCodeSeen) {
        MaxCodeSeen = DisplayCode;
        VMax->setText(VoltsText());
        CodeMax->setText(CodeText);
    }
    if (!fresh)
        AverageCode = int(
            std::trunc((1.0 - AverageWeight) * DisplayCode + AverageWeight * double(AverageCode)));
    if (!ReadingLabelsDeferred)
        ShowRunningStatistics();
}

void TMainForm::Timer1Timer(QObject* sender) {
    UpdateButtonClick(sender);
}

void TMainForm::AUTOREADcheckboxClick(QObject*) {
    if (AUTOREADcheckbox->isChecked())
        Timer1->start();
    else
        Timer1->stop();
}

void TMainForm::UpdateRateComboBoxChange(QObject*) {
    if (auto interval = IntervalOf(UpdateRateComboBox->currentText()))
        Timer1->setInterval(*interval);
    else
        UpdateRateComboBox->setEditText(QString::number(Timer1->interval()));
}

void TMainForm::UpdateRateComboBoxExit(QObject* sender) {
    if (!IntervalOf(UpdateRateComboBox->currentText()))
        platform::MessageBox(IntervalRefused);
    UpdateRateComboBoxChange(sender);
}

void TMainForm::StopAutoRead() {
    Timer1->stop();
    AUTOREADcheckbox->setChecked(false);
}

void TMainForm::SetStatisticsChannel(int channel) {
    if (channel == FStatisticsChannel || channel < 0 || channel >= 8)
        return;
    FStatisticsChannel = channel;
    LabelStatistics->setText(QString("Statistics of CH%1").arg(channel));
    // The tare box shows this channel's own tare; showing it takes none.
    {
        const QSignalBlocker quiet(TareCheckBox);
        TareCheckBox->setChecked(FTared[std::size_t(channel)]);
    }
    TareOffset = FTareOffsets[std::size_t(channel)];
    TareCheckBox->setText(QString("Tare Offset = %1").arg(TareOffset));
    FStatisticsFresh = true;
    ResetStatistics();
}

void TMainForm::ClearStatisticsButtonClick(QObject*) {
    if (!FStatisticsFresh) {
        // Filled with the last reading of the channel, against its present tare.
        FQueue->Clear(::CodeToVolts(FLastStatisticsCode,
                                    FTareOffsets[std::size_t(FStatisticsChannel)], Vref));
        AverageCode = FLastStatisticsCode;
    }
    ResetStatistics();
}

void TMainForm::ResetStatistics() {
    CodeRms->setText(UnknownCode);
    VAvg->setText(UnknownStatVolts);
    CodeAvg->setText(UnknownCode);
    MinCodeSeen = MaxPossibleCode;
    VMin->setText(UnknownStatVolts);
    CodeMin->setText(UnknownCode);
    MaxCodeSeen = MinPossibleCode;
    VMax->setText(UnknownStatVolts);
    CodeMax->setText(UnknownCode);
}

void TMainForm::TareCheckBoxClick(QObject*) {
    const auto channel = std::size_t(FStatisticsChannel);
    FTared[channel] = TareCheckBox->isChecked();
    // Before a reading of the channel there is no average to take.
    FTareOffsets[channel] = FTared[channel] && !FStatisticsFresh ? AverageCode : 0;
    TareOffset = FTareOffsets[channel];
    TareCheckBox->setText(QString("Tare Offset = %1").arg(TareOffset));
    ClearStatisticsButtonClick(TareCheckBox);
}
