/*
 * Carries the state of the program's windows to and from QSettings, under keys grouped by a prefix
 * such as "Graph/". LoadProgramSettings and SaveProgramSettings run the single groups and skip any
 * window whose global pointer is null. Loading takes the shared values first and then applies them
 * to the windows that exist. Saving reads the live windows, so it has to run before they are
 * destroyed.
 */
#include "ProgramSettings.h"

#include "AnalysisForm.h"
#include "ChannelPalette.h"
#include "GraphForm.h"
#include "GraphPainter.h"
#include "MainForm.h"
#include "SampleForm.h"
#include "SerialForm.h"

#include <QApplication>
#include <QSettings>

#include <algorithm>

namespace AppSettings {

void SaveChannelColors(const TGraphForm& graph) {
    std::array<QColor, 8> colors;
    for (int ch = 0; ch < 8; ++ch)
        colors[std::size_t(ch)] = graph.Painter->DisplayOrvTape()->PlotColorOf(ch);
    // The array selects the overload that takes colours, so this is no recursion.
    SaveChannelColors(colors);
}

void LoadGraphSettings(TGraphForm& graph) {
    QSettings settings;
    // A stored length has to pass three tests: within 16 to 8192, one of the lengths offered, and
    // different from the present one. A stored 100 is in range but is dropped unless LengthChoices
    // holds it. The last test avoids a needless length change.
    if (auto records = ReadInt(settings, "Graph/Records", 16, 8192);
        records &&
        std::ranges::find(TGraphForm::LengthChoices, unsigned(*records)) !=
            TGraphForm::LengthChoices.end() &&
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

void SaveReadInterval(const TMainForm& main) {
    // Passes the timer's interval in milliseconds to another overload.
    SaveReadInterval(main.Timer1->interval());
}

void LoadLastPort(TSerialForm& serial) {
    const QString port = QSettings().value("Serial/LastPort").toString();
    if (port.isEmpty())
        return;
    // findText gives -1 when the remembered port is not in the list; the selection then stays as
    // it is.
    const int item = serial.cbxFriendlyPort->findText(port);
    if (item >= 0)
        serial.cbxFriendlyPort->setCurrentIndex(item);
}

void SaveLastPort(const TSerialForm& serial) {
    QSettings().setValue("Serial/LastPort", serial.cbxHwPort->currentText());
}

void LoadProgramSettings() {
    LoadVref();
    LoadSaveOptions();
    LoadChannelColors();
    // The buttons and colours below show values that the loads above have just read, so those
    // loads must come first.
    if (GraphForm) {
        GraphForm->ToolButtonHeaderLine->setChecked(IncludeHeaderLine);
        GraphForm->ToolButtonLineNumbers->setChecked(IncludeLineNumbers);
        // The graph's first channel was made before the colours were known.
        auto& channels = GraphForm->Painter->DisplayOrvTape()->Channels();
        // The count is tested on each pass so that an empty channel list is never indexed; the
        // palette covers channels 0 to 7 only.
        for (int ch = channels.Low(); channels.Count() > 0 && ch <= channels.High(); ++ch)
            if (ch >= 0 && ch < 8)
                channels[ch].PlotColor = ChannelPaletteColor(ch);
        LoadGraphSettings(*GraphForm);
        LoadWindowGeometry(*GraphForm, "Graph");
    }
    if (MainForm)
        LoadWindowGeometry(*MainForm, "Main");
    if (SerialForm) {
        LoadWindowGeometry(*SerialForm, "Serial");
        LoadLastPort(*SerialForm);
        // Connected after LoadLastPort, so the port is written only when a connection enters
        // application mode. SerialForm as context ends the connection with the window.
        QObject::connect(SerialForm->Link, &TSerialLink::ApplicationModeEntered, SerialForm,
                         [] { SaveLastPort(*SerialForm); });
    }
    if (SampleForm)
        LoadWindowGeometry(*SampleForm, "Sampling");
}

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
    // With no Analysis window visible this writes nothing, so a place stored earlier is kept.
    SaveAnalysisWindowPlace();
}

void SaveAnalysisWindowPlace() {
    // Analysis windows are made per graph; the last one shown stands for them all.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* analysis = qobject_cast<TAnalysisForm*>(window);
            analysis && analysis->isVisible())
            SaveWindowGeometry(*analysis, "Analysis");
}

} // namespace AppSettings
