// The help page in a window of the program's own: a text browser with working
// links and back and forward, so no outside viewer is needed. "Open in browser"
// hands the page to the desktop's own viewer by its command path. Esc and
// Ctrl+W close it; it first opens beside the window that owns it.
#pragma once
#include <QPushButton>
#include <QTextBrowser>
#include <QWidget>

#include <filesystem>

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* owner = nullptr);

    // Shows the window at the page; false, and nothing shown, when the page is missing.
    bool ShowPage(const std::filesystem::path& page);

    QTextBrowser* TextBrowser;
    QPushButton* ButtonBack;
    QPushButton* ButtonForward;
    QPushButton* ButtonOpenInBrowser;

signals:
    void OpenInBrowserRequested();

private:
    bool FPlaced = false;
};
