// The sampling tool: the kit firmware takes a burst of conversions of one
// channel into the module's memory, and the tool brings the samples to a new
// graph window one at a time.
#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "SampleTransfer.h"

#include <cstdint>
#include <optional>

class TSampleForm;
class TSerialLink;
extern TSampleForm* SampleForm;

class TSampleForm : public QDialog {
    Q_OBJECT
public:
    explicit TSampleForm(QWidget* owner = nullptr);

    // The link to the kit: the bursts and their transfer go through it.
    TSerialLink* Link = nullptr;

    void FormShow(QObject* sender = nullptr);
    void SampleSizeComboBoxChange(QObject* sender = nullptr);
    void SampleButtonClick(QObject* sender = nullptr);
    void UploadButtonClick(QObject* sender = nullptr);
    void BacktrackButtonClick(QObject* sender = nullptr);
    void HaltButtonClick(QObject* sender = nullptr);
    void Timer1Timer(QObject* sender = nullptr);
    // What the burst and its transfer will take, for LabelSampleTime.
    QString TimeEstimateText() const;
    // The runs that Begin Sampling takes back to back, and whether they share one window.
    int Runs() const { return RunsSpinBox->value(); }
    bool OneWindowForAllRuns() const { return cbxRunWindows->currentIndex() == 0; }
    // A run that has gone on this long asks before it is stopped.
    static constexpr uint32_t AskBeforeStoppingAfterMillis = 5000;

    // 0 running normally, 2 cancel requested, 1 abort sent (or the run is complete).
    int ModalResult() const { return FModalResult; }

    // Tool state
    uint16_t SampleCount = 0; // 0: no size chosen, and every action does nothing
    uint8_t NextAddr = 0;     // low byte of the address expected in the next reply
    int SampleBytes = 2;
    int SampleRun = 0;
    double SecondsPerSampleTransfer = 0.065;
    bool SavedMainTimer = false;
    QByteArray AcquisitionReply;
    static constexpr int AcquisitionReplyLimit = 511;
    // The longest wait on the port between two turns of the window's messages.
    static constexpr uint32_t PumpMillis = 10;
    // How often a transfer lets the window paint and take Cancel.
    static constexpr uint32_t DisplayMillis = 40;

    QLabel* Label1;
    QComboBox* SampleSizeComboBox;
    QPushButton* SampleButton;
    QPushButton* BacktrackButton;
    QPushButton* UploadButton;
    QPushButton* HaltButton;
    QCheckBox* cbSummary;
    QLabel* LabelRuns;
    QSpinBox* RunsSpinBox;
    QComboBox* cbxRunWindows;
    QLabel* LabelSampleTime;
    QLabel* Label6;
    QProgressBar* ProgressBarSample;
    QLabel* Label4;
    QProgressBar* ProgressBarUpload;
    QLabel* LabelSampleTitle;
    QLineEdit* EditSampleTitle;
    QCheckBox* cbTimeStamp;
    QGroupBox* GroupBox1;
    QLabel* Label3;
    QLabel* AddrLabel;
    QLabel* Label5;
    QLabel* DataLabel;
    QLabel* Addr;
    QLabel* Data1;
    QLabel* Data2;
    QLabel* Data3;
    QLabel* Label2;
    QLabel* NextAddrLabel;
    QLabel* QueryLabel;
    QLabel* ReplyLabel;
    QTimer* Timer1;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    void ConnectHandlers();
    void SetCaption(const QString& caption);
    void SetUploadRange();
    void SetLabel(QLabel* label, const QString& text);
    // A non-zero modal result left when a handler returns closes the tool,
    // unless a run is still going on (Cancel then only asks it to stop).
    void EndHandler();
    bool Acquire(uint32_t t0, uint32_t estimateMillis);
    void CreateUploadGraph();
    bool Transfer();
    bool TransferSamples();
    void RunTransferred(uint32_t t1);
    void Complete(uint32_t t0);
    // The user's Cancel, Esc or close: true when the run may stop (asked once it is long).
    bool ConfirmStop();
    void StopRun(); // the run ends at its next pass; the samples so far stay
    QString RunSuffix() const;
    // The diagnostic labels: the last query, reply and sample, and the next address.
    void ShowDiagnostics();
    // The samples' exchanges with the kit, made for the link of the present run.
    SampleTransfer& Samples();
    void ShowTransferProgress();

    int FModalResult = 0;
    bool FRunning = false;
    bool FCloseWhenStopped = false; // the close button stopped the run: close afterwards
    bool FLinkFailed = false;       // the transfer stopped on a reply, not at the user's word
    uint32_t FSeriesStart = 0;
    int FRun = 0; // 1 ... FRuns while running
    int FRuns = 1;
    uint64_t FSamplesDone = 0;         // transferred in this series
    double FSeriesTransferSeconds = 0; // of the runs before this one
    uint64_t FLastProgressMicros = 0;
    uint64_t FTransferStartMicros = 0; // of the present run
    std::optional<SampleTransfer> FSamples;
    uint64_t FSeriesRepeats = 0; // samples asked again in this series
    std::string FFailure;        // why the transfer stopped on a reply
    QByteArray FLastReply;       // of the last transfer step
    std::optional<SampleReply> FLastSample;
};
