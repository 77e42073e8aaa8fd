// The graph windows' keyboard: the platform's standard keys on Open, Save,
// Print and Close, and a View menu whose items zoom, pan and fit the plot.
#include "GraphForm.h"

#include <QKeySequence>
#include <QMenuBar>

namespace {
// Adds a menu item that runs one or two of the form's click handlers, in that order, with the
// action as their sender. The form is also the connection's context, so the captured reference is
// not used after the form is gone.
QAction* AddKeyItem(TGraphForm& form, QMenu* menu, const QString& caption, const QKeySequence& key,
                    void (TGraphForm::*first)(QObject*),
                    void (TGraphForm::*second)(QObject*) = nullptr) {
    QAction* action = menu->addAction(caption);
    action->setShortcut(key);
    QObject::connect(action, &QAction::triggered, &form, [&form, action, first, second] {
        (form.*first)(action);
        if (second)
            (form.*second)(action);
    });
    return action;
}
} // namespace

// Needs the File menu and the Analysis entry to exist already: it adds to the one and inserts the
// View menu before the other.
void TGraphForm::BuildKeys() {
    TGraphForm& form = *this;
    form.MenuFileLoad->setShortcut(QKeySequence::Open);
    form.MenuFileSave->setShortcut(QKeySequence::Save);
    form.MenuFilePrint->setShortcut(QKeySequence::Print);
    form.MenuFile->addSeparator();
    QAction* close = form.MenuFile->addAction("Close");
    close->setShortcut(QKeySequence::Close);
    QObject::connect(close, &QAction::triggered, &form, &QWidget::close);

    QMenu* view = new QMenu("&View", &form);
    form.menuBar()->insertMenu(form.MenuAnalysis, view);
    // One key zooms both axes: the X handler finishes completely, labels included, before the Y
    // handler starts.
    AddKeyItem(form, view, "Zoom In", QKeySequence::ZoomIn, &TGraphForm::ToolButtonXexpandClick,
               &TGraphForm::ToolButtonYexpandClick);
    AddKeyItem(form, view, "Zoom Out", QKeySequence::ZoomOut, &TGraphForm::ToolButtonXcontractClick,
               &TGraphForm::ToolButtonYcontractClick);
    view->addSeparator();
    // Plain arrow keys work as shortcuts of the window, so the plot need not have the focus, and
    // with several graph windows open only the active one pans.
    AddKeyItem(form, view, "Pan Left", Qt::Key_Left, &TGraphForm::ToolButtonXpanLClick);
    AddKeyItem(form, view, "Pan Right", Qt::Key_Right, &TGraphForm::ToolButtonXpanRClick);
    AddKeyItem(form, view, "Pan Up", Qt::Key_Up, &TGraphForm::ToolButtonYpanUClick);
    AddKeyItem(form, view, "Pan Down", Qt::Key_Down, &TGraphForm::ToolButtonYpanDClick);
    view->addSeparator();
    AddKeyItem(form, view, "Fit to Data", QKeySequence(Qt::CTRL | Qt::Key_0),
               &TGraphForm::ToolButtonXYexpandClick);
    AddKeyItem(form, view, "Home Scales", Qt::Key_Home, &TGraphForm::ToolButtonHomeClick);
}
