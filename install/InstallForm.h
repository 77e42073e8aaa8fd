// The installer's window: install mode from the distribution folder, removal
// mode when started with the installed database's path.
#pragma once
#include "InstallDatabase.h"
#include "ProgMan.h"
#include "ProgressView.h"

#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <memory>

// Serves as both the dialog and the progress display: the procedures know it only as a
// ProgressView. Widgets belong to their Qt parents, while the database and the Program Manager
// link belong to the unique_ptr members.
class TMainForm : public QDialog, public ProgressView {
    Q_OBJECT
public:
    // Reads CommandLine and ProgramFile(), so both must be set before the window is constructed.
    explicit TMainForm(QWidget* owner = nullptr);
    ~TMainForm() override;

    QFrame* Panel1;
    QLabel* LabelDiskVersion;
    QLabel* LabelVerifyStatus;
    QLabel* Label1;
    QLabel* StatusLabel;
    QLabel* UnOrvexIcon;
    QFrame* Panel2;
    QPushButton* ActionButton;
    QPushButton* btnVerifyFiles;
    QPushButton* ExitButton;
    QGroupBox* GroupBoxTested;
    QListWidget* ListBoxTested;
    QGroupBox* GroupBox2;
    QLabel* Label2;
    QLineEdit* FolderNameEdit;
    QLabel* Label3;
    QLineEdit* GroupNameEdit;
    QGroupBox* GroupBox1;
    QLabel* InstallerVersionLabel;
    QLabel* FileNameLabel;
    QLabel* DescriptionLabel;
    // Program Manager link; replaceable before the action runs.
    std::unique_ptr<platform::DdeClientConv> DdeClientConv1;

    // Called by showEvent; needs the Database that the constructor loads.
    void FormShow();
    void btnVerifyFilesClick();
    void ActionButtonClick();
    void ExitButtonClick();

    // ProgressView: the diagnostic labels, painted at once.
    void ShowFileName(const QString& text) override;
    void ShowDescription(const QString& text) override;
    void ShowStatus(const QString& text) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void FitWindow();
    void EnterRemoveMode();
    void EnterInstallMode();
    void ReadDatabase(const QString& fileName);
    // Sets the text and draws it without waiting for the event loop.
    static void Paint(QLabel* label, const QString& text);

    // Filled by ReadDatabase in the constructor and not null from then on.
    std::unique_ptr<InstallDatabase> Database;
    QString SourceFolder;
    bool RemoveMode = false;
    // The database's folder with "~" expanded. It does not follow edits in FolderNameEdit, since
    // registry data is searched for this old folder.
    QString DefaultFolder;
    // Handed by reference to the procedures; empty means no error so far.
    QString ErrorText;
};
