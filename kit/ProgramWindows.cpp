#include "ProgramWindows.h"

#include "ProgramSettings.h"
#include "Application.h"
#include "GraphForm.h"
#include "MainForm.h"
#include "SampleForm.h"
#include "SerialForm.h"
#include "WindowPlacement.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

void CreateProgramWindows() {
    // Settings live under these names, not under an unknown organisation.
    QCoreApplication::setOrganizationName("Orvex");
    QCoreApplication::setApplicationName("QDC7316");
    platform::SetApplicationTitle("QDC7316 Evaluation Kit");
    MainForm = new TMainForm;
    GraphForm = new TGraphForm;
    SampleForm = new TSampleForm;
    SerialForm = new TSerialForm;
    // The main window and the sampling tool talk to the kit through the link
    // that the serial window shows.
    MainForm->Link = SerialForm->Link;
    SampleForm->Link = SerialForm->Link;
    // The Analysis window of a loaded file or a sampling run goes with its graph
    // window when the program quits, before the settings are saved: keep its
    // place first (this connection is made before any such window exists).
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, MainForm,
                     [] { AppSettings::SaveAnalysisWindowPlace(); });
    // New windows leave the main window's menu bar in reach.
    WindowPlacement::KeepClearOf(MainForm->MainMenu1);
    // F1 in the modally shown windows too: a modal window blocks the main window's shortcut.
    SampleForm->addAction(MainForm->menuHelpIndex);
    SerialForm->addAction(MainForm->menuHelpIndex);
}

void ShowMainForm() {
    // On a first run at the screen's top left, where the windows that open
    // beside it have the most room.
    if (!AppSettings::WindowGeometryRestored("Main"))
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            MainForm->move(screen->availableGeometry().topLeft());
    MainForm->show();
    // Start-up runs once the window is on screen, as its first event.
    QTimer::singleShot(0, MainForm, [] { MainForm->FormShow(MainForm); });
}

void DestroyProgramWindows() {
    // The serial window goes last of all: the others may still talk through it.
    delete SampleForm;
    SampleForm = nullptr;
    delete GraphForm;
    GraphForm = nullptr;
    delete UploadGraphForm;
    UploadGraphForm = nullptr;
    delete MainForm;
    MainForm = nullptr;
    delete SerialForm;
    SerialForm = nullptr;
}
