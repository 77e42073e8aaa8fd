// The main window's menus: input shortcuts, the windows to show, the channels'
// plot colours, the sampling tool, the help page and the About box.
#include "MainForm.h"

#include "ChannelPalette.h"
#include "CommandRunner.h"
#include "DynamicLibrary.h"
#include "ConverterSettings.h"
#include "GraphForm.h"
#include "GraphPainter.h"
#include "HelpWindow.h"
#include "MessageBox.h"
#include "SampleForm.h"
#include "SerialForm.h"
#include "TimerPause.h"

#include <QApplication>
#include <QCoreApplication>

#include <filesystem>

namespace {
// Clang defines __GNUC__ as well, so its own macro has to be tested first or a Clang build would
// be named GCC.
QString ToolchainName() {
#if defined(__clang__)
    return QString("Clang %1").arg(__clang_version__).trimmed();
#elif defined(__GNUC__)
    return QString("GCC %1").arg(__VERSION__);
#else
    return "an unknown compiler";
#endif
}

void ToggleVisible(QWidget* window) {
    if (window->isVisible())
        window->hide();
    else
        window->show();
}
} // namespace

// The channel number doubles as the list index, so the first eight entries of ComboBox2 must stay
// channels 0 to 7 in order. The handler then composes the whole control byte from all five fields,
// or leaves that until the end of a read in progress.
void TMainForm::menuInputCHClick(int channel) {
    ComboBox2->setCurrentIndex(channel);
    CtrlWordComboBoxChange(menuInputCH[channel]);
}

void TMainForm::menuInputScanAll1Click(QObject* sender) {
    // The loop runs to index 0 without stopping, so the topmost matching entry wins. With no match
    // the selection stays and the byte is sent from the fields as they are.
    for (int i = ComboBox2->count() - 1; i >= 0; --i) {
        const QString item = ComboBox2->itemText(i);
        if (item.contains("scan") || item.contains("Scan") || item.contains("SCAN"))
            ComboBox2->setCurrentIndex(i);
    }
    CtrlWordComboBoxChange(sender);
}

// The ticks are taken from the windows' real state, since a window can also be hidden other than
// through this menu.
void TMainForm::menuView1Click(QObject*) {
    menuViewRealtimeGraph1->setChecked(GraphForm && GraphForm->isVisible());
    menuViewCOMPortDebug1->setChecked(SerialForm && SerialForm->isVisible());
}

void TMainForm::menuViewRealtimeGraph1Click(QObject*) {
    ToggleVisible(GraphForm);
}

void TMainForm::menuViewCOMPortDebug1Click(QObject*) {
    ToggleVisible(SerialForm);
}

// Selecting each channel in turn moves the painter's current channel, so a caller that needs a
// particular one must select it again afterwards.
void TMainForm::UpdateChannelLabelColors() {
    OvGraphPainter* painter = GraphForm->Painter;
    for (int ch = 0; ch < 8; ++ch) {
        // A channel the graph does not hold yet wears the colour it will start in.
        QColor color = ChannelPaletteColor(ch);
        unsigned shown = unsigned(ch);
        if (ch < painter->NumChannels()) {
            painter->SetThisChannel(unsigned(ch));
            color = painter->ThisPlotColor();
            shown = painter->ThisChannel();
        }
        // The painter's own answer indexes the label arrays here, so a number beyond their eight
        // entries is skipped.
        if (shown >= 8)
            continue;
        for (QLabel* label : {ChannelLabels[shown], VoltLabels[shown], CodeLabels[shown]}) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, color);
            label->setPalette(palette);
        }
    }
}

void TMainForm::menuColorsStandard1Click(QObject*) {
    GraphForm->Painter->ResetPlotColors();
    UpdateChannelLabelColors();
}

void TMainForm::menuColorCHClick(int channel) {
    // A named local lasts until the function returns, so it spans the colour dialog and the label
    // update.
    TimerPause pause(Timer1);
    OvGraphPainter* painter = GraphForm->Painter;
    painter->SetThisChannel(unsigned(channel));
    // Without a chosen colour the plot is left as it was.
    if (auto color = platform::GetColor(painter->ThisPlotColor())) {
        painter->SetThisPlotColor(*color);
        painter->UpdatePlot();
    }
    // This comes last because it selects other channels in the painter; run earlier, the new
    // colour would go to the wrong plot.
    UpdateChannelLabelColors();
}

void TMainForm::menuSample1Click(QObject*) {
    TimerPause pause(Timer1);
    if (ScanMode)
        platform::MessageBox("Sampling supports only one channel at a time.", "Orvex");
    else
        SampleForm->exec();
}

namespace {
// Quoted when it has blanks, so that no shorter beginning of it is run instead.
std::string HelpCommandPath(const std::filesystem::path& page) {
    std::string path = page.string();
    if (path.find_first_of(" \t") != std::string::npos)
        path = '"' + path + '"';
    return path;
}

void ReportHelpFailure(const std::string& commandLine, uint32_t error) {
    platform::MessageBox(QString("%1\nError %2: %3")
                             .arg(QString::fromStdString(commandLine))
                             .arg(error)
                             .arg(QString::fromStdString(platform::SystemErrorText(error))));
}
} // namespace

void TMainForm::menuHelpIndexClick(QObject*) {
    // Shown inside the program; a missing page is reported as the desktop would.
    if (!HelpWindowOver(QApplication::activeModalWidget())->ShowPage(HelpPage))
        ReportHelpFailure(HelpCommandPath(HelpPage), platform::ERROR_FILE_NOT_FOUND);
}

// A modal window blocks every window but its own, so the help window goes with
// the modal one in front; otherwise it belongs to the main window.
THelpWindow* TMainForm::HelpWindowOver(QWidget* modal) {
    QWidget* owner = modal ? modal : this;
    if (!HelpWindow) {
        HelpWindow = new THelpWindow(owner);
        // Connected only when a window is created; a later change of owner keeps the connection,
        // so one request opens one browser.
        connect(HelpWindow, &THelpWindow::OpenInBrowserRequested, this,
                &TMainForm::OpenHelpInBrowser);
    } else if (HelpWindow->parentWidget() != owner) {
        // Qt::Window keeps it a separate window; setParent without flags would embed it in the
        // owner. Changing the parent also hides it until it is shown again.
        HelpWindow->setParent(owner, Qt::Window);
    }
    return HelpWindow;
}

void TMainForm::OpenHelpInBrowser() {
    const std::string path = HelpCommandPath(HelpPage);
    std::string commandLine;
    for (const char* verb : {"", "start ", "explorer "}) {
        commandLine = verb + path;
        const int result = platform::WinExec(commandLine, platform::SW_SHOWNORMAL);
        // WinExec reports success with a value above 31; lower values are error codes.
        if (result > 31)
            return;
        // If the bare path is not found, the other two commands are not tried. Any other error
        // moves on to "start " and then "explorer ".
        if (result == int(platform::ERROR_FILE_NOT_FOUND) && *verb == '\0')
            break;
    }
    ReportHelpFailure(commandLine, platform::GetLastError());
}

QString TMainForm::AboutText() {
    // The date and time are those of this source file's own compilation, so rebuilding other files
    // alone leaves them unchanged.
    return QString("QDC7316 Evaluation Software\nLast compiled %1 %2 under %3")
        .arg(__DATE__, __TIME__, ToolchainName());
}

void TMainForm::menuHelpAboutClick(QObject*) {
    platform::MessageBox(AboutText());
}
