// The graph window's files: save, load and print.
#include "GraphForm.h"

#include "CaptionRate.h"
#include "ConverterSettings.h"
#include "GraphPainter.h"
#include "MeasurementFile.h"
#include "MessageBox.h"
#include "TickCounter.h"
#include "TimerPause.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <filesystem>
#include <memory>

namespace {

// SaveWithDialog offers these filters and then compares the one it gets back with SaveCsvFilter,
// so the text shown and the text compared have to stay the same constant.
const QString SaveTextFilter = "Text Files (*.TXT *.txt)";
const QString SaveCsvFilter = "Comma-Spaced Values (*.CSV *.csv)";
const QString SaveAllFilter = "All Files (*)";
const QString OpenFilters = "Text files (*.txt *.TXT);;Comma-Spaced Values (*.CSV *.csv)";

// Goes through Qt's own 8-bit encoding for file names, so that names with letters outside ASCII
// reach the std::filesystem side in the form the platform's file calls take.
std::filesystem::path NativeName(const QString& fileName) {
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

} // namespace

// Turns the window's title into a name a file system accepts: each space, slash, backslash, dot,
// colon, question mark and asterisk becomes an underscore. "CH0: 4.096 V" gives "CH0__4_096_V".
// With the dots gone, no part of the title can pass for an extension; the callers supply that
// themselves.
QString TGraphForm::SuggestedFileName() const {
    QString name = windowTitle();
    for (QChar c : QStringLiteral(" \\/.:?*"))
        name.replace(c, '_');
    return name;
}

void TGraphForm::MenuFileSaveClick(QObject*) {
    // Presses the button so that the menu command looks the same as a click on it;
    // ToolButtonSaveClick releases it again.
    ToolButtonSave->setChecked(true);
    ToolButtonSaveClick(MenuFileSave);
}

void TGraphForm::ToolButtonSaveClick(QObject*) {
    SaveWithDialog();
    ToolButtonSave->setChecked(false);
}

// Returns true only once the file is written: a cancelled dialog and a failed write both give
// false, so a caller can tell that the measurements are still unsaved.
bool TGraphForm::SaveWithDialog() {
    platform::FileDialogRequest request;
    request.title = "Save Measurements to File";
    request.filter = SaveTextFilter + ";;" + SaveCsvFilter + ";;" + SaveAllFilter;
    request.selectedFilter = SaveTextFilter;
    request.initialFile = SuggestedFileName();
    request.defaultExtension = "TXT";
    const auto choice = platform::GetSaveFileNameAndType(request);
    if (!choice)
        return false;
    // In force until the function returns, so it covers the writing but not the dialog above; the
    // load command takes its pause before its dialog.
    TimerPause pause;
    // A name ending in .CSV or .TXT says which separator the file needs.
    const char chosen = choice->filter == SaveCsvFilter ? ',' : '\t';
    // The filter supplies only the suggested separator: a comma for the CSV filter, a tab for the
    // text filter and for "All Files".
    return SaveToFile(choice->file, SeparatorForName(NativeName(choice->file), chosen));
}

bool TGraphForm::SaveToFile(const QString& fileName, char separator) {
    MeasurementHeader header;
    header.Title = windowTitle();
    header.SubLsbCount = SubLsbCount;
    header.MaxPossibleCode = MaxPossibleCode;
    header.MinPossibleCode = MinPossibleCode;
    header.Separator = separator;
    header.IncludeHeaderLine = IncludeHeaderLine;
    header.IncludeLineNumbers = IncludeLineNumbers;
    const FileError error =
        SaveMeasurements(NativeName(fileName), *Painter->DisplayOrvTape(), header);
    if (error.Failed()) {
        // Both texts go in through one arg call, which fills the markers in a single pass, so a
        // "%2" inside the file name stays as it is.
        platform::MessageBox(QString("The measurements could not be saved to the file\n%1\n\n%2")
                                 .arg(fileName, error.Text),
                             QString(), platform::MB_OK | platform::MB_ICONSTOP);
        return false;
    }
    // Reached only after a successful write; a failed one returns above and leaves the flag as it
    // was.
    Unsaved = false;
    return true;
}

void TGraphForm::MenuFileLoadClick(QObject*) {
    ToolButtonLoad->setChecked(true);
    ToolButtonLoadClick(MenuFileLoad);
}

void TGraphForm::ToolButtonLoadClick(QObject*) {
    TimerPause pause;
    platform::FileDialogRequest request;
    request.title = "Load Measurements from File";
    request.filter = OpenFilters;
    request.initialFile = SuggestedFileName();
    request.defaultExtension = "TXT";
    request.mustExist = true;
    const auto fileName = platform::GetOpenFileName(request);
    // Released before loading, because LoadFromFile opens a second window and presses that
    // window's own button.
    ToolButtonLoad->setChecked(false);
    if (fileName)
        LoadFromFile(*fileName);
}

// Loads into a new window and leaves this one's plot alone. The new window is shown before the
// file is read, so its title can report progress. Returns null after a message when the file is
// refused; the window is deleted by then.
TGraphForm* TGraphForm::LoadFromFile(const QString& fileName) {
    TimerPause pause;
    auto* form = new TGraphForm;
    KeepUntilQuit(form);
    form->ToolButtonLoad->setChecked(true);
    form->show();
    form->Painter->SetAutoScale(false);
    // Captures the new window, not this one, so the labels that change are those beside the plot
    // that was rescaled.
    form->Painter->SetOnScaleChange([form](QObject* sender) { form->ScaleChange(sender); });
    form->Unsaved = false;
    form->Painter->ShowTable(); // values then only mark the plot for repainting
    form->setWindowTitle(QString("Loading file %1...").arg(fileName));

    const QString shownName = QFileInfo(fileName).fileName();
    const MeasurementRead read = ReadMeasurementsFile(NativeName(fileName), shownName);
    const MeasurementSettings& settings = read.Data.Settings;
    // The reader's own error comes first; the range check below can only fill an empty one. It
    // runs only if the file gives a limit, so the program's own range is never blamed on the file.
    // A file with just a maximum of 4095 is checked as MinPossibleCode to 4095.
    QString error = read.Error;
    // Half a range is completed by the program's: together they must be one.
    if (const std::string why =
            ImpossibleCodeRange(settings.MinPossibleCode.value_or(MinPossibleCode),
                                settings.MaxPossibleCode.value_or(MaxPossibleCode));
        error.isEmpty() && (settings.MinPossibleCode || settings.MaxPossibleCode) && !why.empty())
        error = SettingsLineMessage(read.Data.SettingsLine, shownName, why);
    // The code range in use is not changed until after this point, so a refused file leaves it as
    // it was.
    if (!error.isEmpty()) {
        platform::MessageBox(QString("The measurements could not be loaded from the file\n%1\n\n%2")
                                 .arg(fileName, error),
                             QString(), platform::MB_OK | platform::MB_ICONSTOP);
        form->close();
        delete form;
        return nullptr;
    }
    form->FileSettings = settings.Extra;
    if (settings.SubLsbs)
        form->SetSubLsbs(*settings.SubLsbs);
    // Unlike the sub-LSBs, the limits are not set through form: loading a file changes the range
    // that SaveToFile writes into a header, not a setting of the new window.
    if (settings.MaxPossibleCode)
        MaxPossibleCode = *settings.MaxPossibleCode;
    if (settings.MinPossibleCode)
        MinPossibleCode = *settings.MinPossibleCode;

    const std::size_t lines = read.Data.RowCount();
    // The title changes at most about once a second, since doing it for each line would slow the
    // load. The unsigned difference survives the counter's wrap: from 4294967000 to 800 is 1096
    // ms.
    uint32_t since = GetTickCount();
    FillStore(*form->Painter->DisplayOrvTape(), read.Data, [&](std::size_t line) {
        if (GetTickCount() - since <= 1000)
            return;
        form->setWindowTitle(
            QString("Loading (%1%) file %2...").arg(line * 100 / lines).arg(fileName));
        since = GetTickCount();
    });

    // Sampling runs joined in one file, as its title names them, begin at
    // equal steps: the Analysis window then takes one run's spectrum, as it
    // does of runs sampled here.
    const std::size_t runs = analysis::JoinedRunsInCaption(read.Data.Title.toStdString());
    // Three runs in 3000 lines start at 0, 1000 and 2000. If the lines do not divide evenly, no
    // starts are added.
    if (runs > 1 && lines % runs == 0)
        for (std::size_t run = 0; run < runs; ++run)
            form->RunStarts.push_back(unsigned(run * (lines / runs)));

    OvGraphPainter* painter = form->Painter;
    // Passes the count on even when the file had none, so painter and window agree before the axes
    // are fitted.
    painter->SetSubLsbs(form->SubLsbCount);
    painter->UsePaletteColors(); // a file carries no colours
    painter->ShowTimeDomain();
    painter->AutoScaleNow();
    form->ScaleChange(form);
    form->setWindowTitle(read.Data.Title.isEmpty() ? QString("File %1").arg(fileName)
                                                   : read.Data.Title);
    // A button is pressed for each channel the file holds; the others stay
    // released, their channels hidden.
    for (int k = 0; k < ChannelButtonCount; ++k)
        form->ToolButtonChannel[k]->setChecked(painter->NumChannels() > k &&
                                               painter->Channel(k).Enabled);
    form->MenuOptionsShowAllChannelButtonsClick(form);
    form->Unsaved = false;
    form->ToolButtonLoad->setChecked(false);
    return form;
}

void TGraphForm::MenuFilePrintClick(QObject*) {
    Print();
}

void TGraphForm::Print() {
    // Taken before any question is asked: what the plot does while a dialog is open does not reach
    // the page.
    const QPixmap picture = grab();
    const QPrinterInfo printerInfo = QPrinterInfo::defaultPrinter();
    std::unique_ptr<QPrinter> printer;
    QString target;
    if (printerInfo.isNull()) {
        if (platform::MessageBox("No printer is set up on this computer.\n"
                                 "Write the picture of the window to a PDF file instead?",
                                 QString(),
                                 platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
            return;
        platform::FileDialogRequest request;
        request.title = "Print to PDF File";
        request.filter = "PDF Files (*.pdf *.PDF)";
        request.initialFile = SuggestedFileName() + ".pdf";
        request.defaultExtension = "pdf";
        const auto file = platform::GetSaveFileName(request);
        if (!file)
            return;
        // Kept for the failure message, which names either the PDF file or the printer.
        target = *file;
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(target);
    } else {
        target = printerInfo.printerName();
        printer = std::make_unique<QPrinter>(printerInfo, QPrinter::HighResolution);
    }
    printer->setDocName(windowTitle());
    // Declared after the printer, so on an early return it is destroyed first, while its device
    // still exists.
    QPainter painter;
    if (!painter.begin(printer.get())) {
        platform::MessageBox(QString("The window could not be printed to\n%1").arg(target),
                             QString(), platform::MB_OK | platform::MB_ICONSTOP);
        return;
    }
    // The page's width, keeping the window's proportions.
    const QRect page = painter.viewport();
    // A window of 800 by 600 on a page of 4800 by 6600 becomes 4800 by 3600. One taller in
    // proportion than the page is limited by the height instead: 600 by 1200 becomes 3300 by 6600.
    QSize size = picture.size();
    size.scale(page.size(), Qt::KeepAspectRatio);
    painter.setViewport(page.x(), page.y(), size.width(), size.height());
    // Makes the picture's pixels the drawing units; the painter then scales them to the viewport
    // set above.
    painter.setWindow(picture.rect());
    painter.drawPixmap(0, 0, picture);
    painter.end();
}
