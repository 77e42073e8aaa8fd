/*
 * Wraps a QTextBrowser in a window and shows local pages in it. The constructor ties the browser's
 * history signals to the two buttons, so the browser alone decides when they can be pressed.
 * ShowPage checks the file, loads it if it is not the current page, and brings the window to the
 * front. The page is not handed to an outside viewer here: the button only emits
 * OpenInBrowserRequested for its owner to act on.
 */
#include "HelpWindow.h"

#include "WindowPlacement.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QUrl>
#include <QVBoxLayout>

THelpWindow::THelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("HelpWindow");
    setWindowTitle("QDC7316 Help");
    resize(720, 600);
    TextBrowser = new QTextBrowser(this);
    TextBrowser->setOpenLinks(true);
    TextBrowser->setOpenExternalLinks(true); // web addresses go to the desktop's browser
    ButtonBack = new QPushButton("< &Back", this);
    ButtonBack->setShortcut(QKeySequence::Back);
    ButtonBack->setToolTip("Back (" + QKeySequence(QKeySequence::Back).toString() + ")");
    ButtonForward = new QPushButton("&Forward >", this);
    ButtonForward->setShortcut(QKeySequence::Forward);
    ButtonForward->setToolTip("Forward (" + QKeySequence(QKeySequence::Forward).toString() + ")");
    ButtonOpenInBrowser = new QPushButton("Open in browser", this);
    // The browser signals only later changes of its history, which is empty now.
    ButtonBack->setEnabled(false);
    ButtonForward->setEnabled(false);

    connect(ButtonBack, &QPushButton::clicked, TextBrowser, &QTextBrowser::backward);
    connect(ButtonForward, &QPushButton::clicked, TextBrowser, &QTextBrowser::forward);
    connect(TextBrowser, &QTextBrowser::backwardAvailable, ButtonBack, &QPushButton::setEnabled);
    connect(TextBrowser, &QTextBrowser::forwardAvailable, ButtonForward, &QPushButton::setEnabled);
    connect(ButtonOpenInBrowser, &QPushButton::clicked, this, &THelpWindow::OpenInBrowserRequested);
    auto* close = new QAction("Close", this);
    close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)});
    // The action is in no menu, so its shortcuts work only once it belongs to the window.
    addAction(close);
    connect(close, &QAction::triggered, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonBack);
    buttons->addWidget(ButtonForward);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOpenInBrowser);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(TextBrowser, 1);
}

bool THelpWindow::ShowPage(const std::filesystem::path& page) {
    std::error_code error;
    // With the error code given, a missing or unreachable path yields false instead of an
    // exception.
    if (!std::filesystem::is_regular_file(page, error))
        return false;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(page.string()));
    // Setting the source again would lose the reader's place, so it is done only if a link has led
    // elsewhere or another page is asked for.
    if (TextBrowser->source() != url)
        TextBrowser->setSource(url);
    // The first time beside its owner, as the program's windows open; later
    // where the reader left it.
    if (!FPlaced && parentWidget())
        WindowPlacement::PlaceBeside(*this, *parentWidget()->window());
    FPlaced = true;
    show();
    raise();
    activateWindow();
    return true;
}
