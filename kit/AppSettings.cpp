/*
 * Moves the remembered settings between QSettings and the program's globals and forms. The load
 * functions check what they read and leave the present value alone when the check fails; the save
 * functions write the present state without checks. LoadProgramSettings and SaveProgramSettings
 * run the groups in turn and pass over forms that do not exist. Keys are spelled out in both the
 * load and the save of a group, so the two must change together.
 */
#include "AppSettings.h"

#include "AnalysisForm.h"
#include "ChannelPalette.h"
#include "ConverterSettings.h"
#include "GraphForm.h"
#include "GraphPainter.h"
#include "MainForm.h"
#include "SampleForm.h"
#include "SerialForm.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QColor>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace AppSettings {

namespace {
// The record lengths a stored setting may ask for; others are ignored even when they lie between
// 16 and 8192.
constexpr std::array<unsigned, 10> RecordLengths{16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};

// Both limits are allowed values. A missing key reads as empty text, which is no number, and so
// gives nullopt like any other bad entry.
std::optional<int> ReadInt(const QSettings& settings, const QString& key, int low, int high) {
    bool ok = false;
    const int value = settings.value(key).toString().toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// Capitals do not matter. Text other than these four words gives nullopt rather than false, so a
// damaged entry does not switch an option off.
std::optional<bool> ReadBool(const QSettings& settings, const QString& key) {
    const QString text = settings.value(key).toString().toLower();
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    return std::nullopt;
}

QString ChannelKey(int ch) {
    return QString("Colors/Channel%1").arg(ch);
}
} // namespace

// Sets only the colours that channels start with; channels that exist already are recoloured by
// LoadProgramSettings.
void LoadChannelColors() {
    QSettings settings;
    for (int ch = 0; ch < 8; ++ch) {
        const QString text = settings.value(ChannelKey(ch)).toString();
        const QColor color = QColor::fromString(text);
        // QColor also understands names such as "red"; only the # form that SaveChannelColors
        // writes is accepted.
        if (text.startsWith('#') && color.isValid())
            SetChannelStartColor(ch, color);
    }
}

void SaveChannelColors(const TGraphForm& graph) {
    QSettings settings;
    for (int ch = 0; ch < 8; ++ch)
        settings.setValue(ChannelKey(ch), graph.Painter->DisplayOrvTape()->PlotColorOf(ch).name());
}

void LoadGraphSettings(TGraphForm& graph) {
    QSettings settings;
    // Three tests: 100 is in range but not in the list, so it is dropped, and a length equal to
    // the present one does not trigger the menu action again.
    if (auto records = ReadInt(settings, "Graph/Records", 16, 8192);
        records && std::ranges::find(RecordLengths, unsigned(*records)) != RecordLengths.end() &&
        unsigned(*records) != graph.Painter->NumRecords())
        graph.MenuLengthRecordsClick(unsigned(*records));
    if (auto grid = ReadInt(settings, "Graph/GridSize", 5, 200))
        graph.Painter->SetGridSize(*grid);
    if (auto subLsbs = ReadInt(settings, "Graph/SubLsbs", 0, 16))
        graph.SetSubLsbs(*subLsbs);
}

void SaveGraphSettings(const TGraphForm& graph) {
    QSettings settings;
    settings.setValue("Graph/Records", graph.Painter->NumRecords());
    settings.setValue("Graph/GridSize", graph.Painter->GridSize());
    settings.setValue("Graph/SubLsbs", graph.SubLsbCount);
}

void LoadSaveOptions() {
    QSettings settings;
    if (auto header = ReadBool(settings, "Graph/IncludeHeaderLine"))
        IncludeHeaderLine = *header;
    if (auto numbers = ReadBool(settings, "Graph/IncludeLineNumbers"))
        IncludeLineNumbers = *numbers;
}

void SaveSaveOptions() {
    QSettings settings;
    settings.setValue("Graph/IncludeHeaderLine", IncludeHeaderLine);
    settings.setValue("Graph/IncludeLineNumbers", IncludeLineNumbers);
}

// Text that is no number, a value that is not finite and one outside LowestVref to HighestVref all
// leave Vref as it is.
void LoadVref() {
    bool ok = false;
    const double volts = QSettings().value("Main/Vref").toString().toDouble(&ok);
    if (ok && std::isfinite(volts) && volts >= LowestVref && volts <= HighestVref)
        Vref = volts;
}

void SaveVref() {
    QSettings().setValue("Main/Vref", QString::number(Vref, 'g', 10));
}

QString ReadIntervalText(const QString& fallback) {
    const auto interval = ReadInt(QSettings(), "Main/ReadInterval", TMainForm::ShortestReadInterval,
                                  TMainForm::LongestReadInterval);
    return interval ? QString::number(*interval) : fallback;
}

void SaveReadInterval(const TMainForm& main) {
    // Takes the interval the timer really has, not the text in a drop-down.
    QSettings().setValue("Main/ReadInterval", main.Timer1->interval());
}

void LoadLastPort(TSerialForm& serial) {
    const QString port = QSettings().value("Serial/LastPort").toString();
    if (port.isEmpty())
        return;
    // Gives -1 when the remembered port is not in the list now; the selection then stays as it is.
    const int item = serial.cbxFriendlyPort->findText(port);
    if (item >= 0)
        serial.cbxFriendlyPort->setCurrentIndex(item);
}

void SaveLastPort(const TSerialForm& serial) {
    QSettings().setValue("Serial/LastPort", serial.cbxHwPort->currentText());
}

namespace {
// Names of the windows placed from stored geometry in this run; names are added but not removed.
QSet<QString> RestoredWindows;
}

void LoadWindowGeometry(QWidget& window, const QString& name) {
    // A missing entry gives a null rectangle, which isValid refuses.
    const QRect rect = QSettings().value("Windows/" + name).toRect();
    if (rect.isValid() && WindowPlacement::OnAScreen(rect)) {
        window.setGeometry(rect);
        RestoredWindows.insert(name);
    }
}

bool WindowGeometryRestored(const QString& name) {
    return RestoredWindows.contains(name);
}

void SaveWindowGeometry(const QWidget& window, const QString& name) {
    // geometry leaves out the window frame, as setGeometry does on loading, so a window does not
    // creep from run to run.
    QSettings().setValue("Windows/" + name, window.geometry());
}

// The order matters: the options and colours must be loaded before the graph's buttons and
// channels copy them. Call it once the forms exist, and only once, as each call adds another
// connection to SerialForm.
void LoadProgramSettings() {
    LoadVref();
    LoadSaveOptions();
    LoadChannelColors();
    if (GraphForm) {
        GraphForm->ToolButtonHeaderLine->setChecked(IncludeHeaderLine);
        GraphForm->ToolButtonLineNumbers->setChecked(IncludeLineNumbers);
        // The graph's first channel was made before the colours were known.
        auto& channels = GraphForm->Painter->DisplayOrvTape()->Channels();
        // An empty channel list is skipped by the Count test. Only channels 0 to 7 have a
        // remembered colour.
        for (int ch = channels.Low(); channels.Count() > 0 && ch <= channels.High(); ++ch)
            if (ch >= 0 && ch < 8)
                channels[ch].PlotColor = ChannelPaletteColor(ch);
        LoadGraphSettings(*GraphForm);
        LoadWindowGeometry(*GraphForm, "Graph");
    }
    // The read interval is not applied here; it is handed out through ReadIntervalText.
    if (MainForm)
        LoadWindowGeometry(*MainForm, "Main");
    if (SerialForm) {
        LoadWindowGeometry(*SerialForm, "Serial");
        LoadLastPort(*SerialForm);
        // The port is saved when application mode is entered and not at the end of the program, so
        // a port merely selected is not remembered.
        QObject::connect(SerialForm, &TSerialForm::ApplicationModeEntered, SerialForm,
                         [] { SaveLastPort(*SerialForm); });
    }
    if (SampleForm)
        LoadWindowGeometry(*SampleForm, "Sampling");
}

// Groups whose form does not exist are not written, which keeps what an earlier run stored for
// them.
void SaveProgramSettings() {
    SaveVref();
    SaveSaveOptions();
    if (GraphForm) {
        SaveChannelColors(*GraphForm);
        SaveGraphSettings(*GraphForm);
        SaveWindowGeometry(*GraphForm, "Graph");
    }
    if (MainForm) {
        SaveReadInterval(*MainForm);
        SaveWindowGeometry(*MainForm, "Main");
    }
    if (SerialForm)
        SaveWindowGeometry(*SerialForm, "Serial");
    if (SampleForm)
        SaveWindowGeometry(*SampleForm, "Sampling");
    // Analysis windows are made per graph; the last one shown stands for them all.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* analysis = qobject_cast<TAnalysisForm*>(window);
            analysis && analysis->isVisible())
            SaveWindowGeometry(*analysis, "Analysis");
}

} // namespace AppSettings
