#include "ProgramWindows.h"

#include "Application.h"
#include "GraphForm.h"
#include "MainForm.h"
#include "SampleForm.h"
#include "SerialForm.h"
#include "WindowPlacement.h"

#include <QCoreApplication>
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
    // New windows leave the main window's menu bar in reach.
    WindowPlacement::KeepClearOf(MainForm->MainMenu1);
    // F1 in the modally shown windows too: a modal window blocks the main window's shortcut.
    SampleForm->addAction(MainForm->menuHelpIndex);
    SerialForm->addAction(MainForm->menuHelpIndex);
}

void ShowMainForm() {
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
