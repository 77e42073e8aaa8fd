#include "HelpWindow.h"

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
    ButtonBack->setEnabled(false);
    ButtonForward->setEnabled(false);

    connect(ButtonBack, &QPushButton::clicked, TextBrowser, &QTextBrowser::backward);
    connect(ButtonForward, &QPushButton::clicked, TextBrowser, &QTextBrowser::forward);
    connect(TextBrowser, &QTextBrowser::backwardAvailable, ButtonBack, &QPushButton::setEnabled);
    connect(TextBrowser, &QTextBrowser::forwardAvailable, ButtonForward, &QPushButton::setEnabled);
    connect(ButtonOpenInBrowser, &QPushButton::clicked, this, &THelpWindow::OpenInBrowserRequested);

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
    if (!std::filesystem::is_regular_file(page, error))
        return false;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(page.string()));
    if (TextBrowser->source() != url)
        TextBrowser->setSource(url);
    show();
    raise();
    activateWindow();
    return true;
}
