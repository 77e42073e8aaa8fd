/*
 * Runs the installer's dialog, which either installs from the folder of the running program or
 * removes an earlier installation. The constructor builds the controls, picks the mode from
 * CommandLine, loads the database and then sizes the window, in that order because each step uses
 * the result of the one before. A click on the action button packs the edited names, the database
 * and the window itself into a ProcedureContext and runs the matching procedure to its end.
 * Meanwhile the procedure reports back through the ProgressView methods, which paint the labels
 * directly. ErrorText is shared by verification and installation.
 */
#include "InstallForm.h"

#include "Application.h"
#include "DestinationNames.h"
#include "DiskVerifier.h"
#include "InstallerIcons.h"
#include "MessageBox.h"
#include "Procedures.h"
#include "ProgramState.h"
#include "SystemFolders.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

TMainForm::TMainForm(QWidget* owner)
    : QDialog(owner), DdeClientConv1(std::make_unique<platform::ProgramManager>()) {
    // The mode and database steps below write into the controls, so these must exist first.
    CreateControls();
    SourceFolder = QString::fromStdString(
        std::filesystem::path(ProgramFile().toStdString()).parent_path().string());
    // A non-empty command line is the path of an installed database and selects removal; without
    // one the database is expected beside the program.
    if (!CommandLine.isEmpty()) {
        EnterRemoveMode();
        ReadDatabase(CommandLine);
    } else {
        EnterInstallMode();
        ReadDatabase(SourceFolder + "/UNINST.INI");
    }
    // Comes after the captions have their final text, because the wrapped height depends on it.
    FitWindow();
}

void TMainForm::FitWindow() {
    // 419 x 356 unless the platform's font needs more for the wrapped captions.
    const int width = std::max(419, minimumSizeHint().width());
    // Wrapped labels grow taller as the window gets narrower, so the height is asked for the width
    // already chosen.
    const int height =
        std::max(356, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                    : layout()->totalSizeHint().height());
    resize(width, height);
    // move() takes the top left corner, so half the window is subtracted from the screen's centre.
    // For a free area of 1920 x 1040 at the origin and a 419 x 356 window this is (959, 519) -
    // (209, 177) = (750, 342).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TMainForm::~TMainForm() = default;

// Builds the widgets once for both modes. Many texts here are only initial: EnterInstallMode or
// EnterRemoveMode, ReadDatabase and FormShow replace them later. Each widget gets a parent, which
// deletes it, so the plain pointers need no cleanup.
void TMainForm::CreateControls() {
    QFont bold = font();
    bold.setBold(true);

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    LabelDiskVersion = new QLabel("LabelDiskVersion", Panel1);
    LabelDiskVersion->setFont(bold);
    LabelVerifyStatus =
        new QLabel("Click \"Verify Files\" to check the installation disk.", Panel1);
    LabelVerifyStatus->setFont(bold);
    Label1 = new QLabel(
        "This install program copies files and creates shortcut icons on the Start Menu.", Panel1);
    StatusLabel = new QLabel("Click the Install button to begin copying files.", Panel1);
    // Never shown and in no layout: it only holds the picture that EnterRemoveMode takes as the
    // window icon.
    UnOrvexIcon = new QLabel(Panel1);
    UnOrvexIcon->setPixmap(UnOrvexIconPicture());
    UnOrvexIcon->setVisible(false);
    auto* top = new QVBoxLayout(Panel1);
    for (QLabel* label : {LabelDiskVersion, LabelVerifyStatus, Label1, StatusLabel}) {
        label->setWordWrap(true);
        top->addWidget(label);
    }

    Panel2 = new QFrame(this);
    ActionButton = new QPushButton("Action", Panel2);
    ActionButton->setDefault(true);
    ActionButton->setFont(bold);
    btnVerifyFiles = new QPushButton("Verify Files", Panel2);
    btnVerifyFiles->setToolTip("Checks the files on the installation disk");
    ExitButton = new QPushButton("Exit Without Installing", Panel2);
    ExitButton->setToolTip("Exits without changing anything");
    auto* buttons = new QVBoxLayout(Panel2);
    buttons->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* button : {ActionButton, btnVerifyFiles, ExitButton})
        buttons->addWidget(button);

    GroupBoxTested = new QGroupBox("Supported platforms:", this);
    GroupBoxTested->setToolTip("List of factory-tested systems");
    ListBoxTested = new QListWidget(GroupBoxTested);
    ListBoxTested->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ListBoxTested->addItems({"PASS: Windows 98", "PASS: Windows 2000"});
    (new QVBoxLayout(GroupBoxTested))->addWidget(ListBoxTested);
    // Stays hidden until FormShow finds at least one tested system to list.
    GroupBoxTested->setVisible(false);

    GroupBox2 = new QGroupBox("Destination", this);
    Label2 = new QLabel("The files themselves are stored in a folder called:", GroupBox2);
    FolderNameEdit = new QLineEdit("C:\\ORVEXEV", GroupBox2);
    FolderNameEdit->setToolTip("folder name, such as C:\\EVKIT");
    Label3 =
        new QLabel("Icons will be created under the Start Menu, in a group called:", GroupBox2);
    GroupNameEdit = new QLineEdit("Orvex QDC1000 Evaluation Kit", GroupBox2);
    GroupNameEdit->setToolTip("Start Menu sub-folder name, such as Orvex EVKIT");
    auto* destination = new QVBoxLayout(GroupBox2);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{Label2, FolderNameEdit, Label3, GroupNameEdit})
        destination->addWidget(widget);
    Label2->setWordWrap(true);
    Label3->setWordWrap(true);
    destination->addStretch();

    GroupBox1 = new QGroupBox("Diagnostic information", this);
    InstallerVersionLabel = new QLabel("InstallerVersionLabel", GroupBox1);
    FileNameLabel = new QLabel("FileNameLabel", GroupBox1);
    DescriptionLabel = new QLabel("DescriptionLabel", GroupBox1);
    auto* diagnostics = new QVBoxLayout(GroupBox1);
    for (QLabel* label : {InstallerVersionLabel, FileNameLabel, DescriptionLabel}) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        diagnostics->addWidget(label);
    }

    // The buttons set the left column's width; the destination takes the rest.
    auto* leftColumn = new QWidget(this);
    auto* left = new QVBoxLayout(leftColumn);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(Panel2);
    left->addWidget(GroupBoxTested, 1);
    left->addStretch();
    // The size hint is right only once the three buttons are in Panel2's layout. The width stays
    // fixed when a mode changes the captions later.
    leftColumn->setFixedWidth(Panel2->sizeHint().width());
    auto* middle = new QHBoxLayout;
    middle->addWidget(leftColumn);
    middle->addWidget(GroupBox2, 1);
    auto* form = new QVBoxLayout(this);
    form->addWidget(Panel1);
    form->addLayout(middle, 1);
    form->addWidget(GroupBox1);

    connect(btnVerifyFiles, &QPushButton::clicked, this, &TMainForm::btnVerifyFilesClick);
    connect(ActionButton, &QPushButton::clicked, this, &TMainForm::ActionButtonClick);
    connect(ExitButton, &QPushButton::clicked, this, &TMainForm::ExitButtonClick);
}

// Changes what differs from the freshly created controls. RemoveMode is also what
// ActionButtonClick tests to choose the procedure.
void TMainForm::EnterRemoveMode() {
    RemoveMode = true;
    ActionButton->setText("Remove");
    ExitButton->setText("Exit Without Removing");
    btnVerifyFiles->setVisible(false);
    LabelVerifyStatus->setVisible(false);
    setWindowTitle("Remove Orvex Evaluation Kit Software");
    Label1->setText("This un-install program deletes files and Start Menu shortcut icons.");
    Label2->setText("The files themselves are stored in a folder called:");
    Label3->setText("The Start Menu group for this program is called:");
    StatusLabel->setText("Click the Remove button to remove this software from your computer.");
    setWindowIcon(QIcon(UnOrvexIcon->pixmap()));
}

void TMainForm::EnterInstallMode() {
    RemoveMode = false;
    ActionButton->setText("Install");
    setWindowTitle("Install Orvex Evaluation Kit Software");
    Label1->setText(
        "This install program copies files and creates shortcut icons on the Start Menu.");
    Label2->setText("Files will be copied to a new folder called:");
    Label3->setText("Icons will be created under the Start Menu, in a group called:");
    StatusLabel->setText("Click the Install button to begin copying files.");
    setWindowIcon(QIcon(InstallIconPicture()));
}

// Loads the database and fills the two edit fields from it. DefaultFolder keeps the folder with
// "~" already expanded, as the value to compare with after the user has edited the field. An empty
// folder or group is taken as a sign that the database was not found.
void TMainForm::ReadDatabase(const QString& fileName) {
    Database = std::make_unique<InstallDatabase>(
        RealFileName(std::filesystem::path(fileName.toStdString())));
    DefaultFolder = ExpandHome(Database->Path());
    FolderNameEdit->setText(DefaultFolder);
    GroupNameEdit->setText(Database->Group());
    const QString version = Database->Version();
    // Passing both texts to one arg() call fills the places in a single pass, so a "%2" inside the
    // group name is left as it is.
    LabelDiskVersion->setText(version.isEmpty()
                                  ? GroupNameEdit->text()
                                  : QString("%1 version %2").arg(GroupNameEdit->text(), version));
    if (FolderNameEdit->text().isEmpty() || GroupNameEdit->text().isEmpty()) {
        platform::MessageBox("Error: installer program can't find UNINST.INI file.", QString(),
                             platform::MB_OK | platform::MB_ICONSTOP);
        // Only marks the program as terminated; the constructor still runs to its end, so the
        // object remains complete.
        platform::SetTerminated(true);
    }
}

void TMainForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Runs each time the dialog is shown, so the list is cleared before it is filled and a second show
// adds no duplicates.
void TMainForm::FormShow() {
    InstallerVersionLabel->setText("Orvex Install Program -- last compiled Jun 30 2003");
    // The native window exists only from showing onwards, which is why this is not done in the
    // constructor. Setting the flag on the QWindow also avoids QWidget::setWindowFlags, which
    // would hide the dialog again.
    if (QWindow* window = windowHandle())
        window->setFlags(window->flags() | Qt::WindowStaysOnTopHint);
    ListBoxTested->clear();
    for (const platform::IniEntry& line : Database->Lines("Tested")) {
        // "Windows 98=Supported" becomes "PASS: Windows 98". The comparison is exact, and lines
        // with another value are left out.
        QString prefix = line.value == u"Supported"     ? "PASS: "
                         : line.value == u"Unsupported" ? "FAIL: "
                                                        : QString();
        if (prefix.isEmpty())
            continue;
        ListBoxTested->addItem(prefix + line.name);
        GroupBoxTested->setVisible(true);
    }
    // The group box has just taken up room in the left column, so the size found in the
    // constructor may be too small.
    if (GroupBoxTested->isVisible())
        FitWindow();
}

// The procedures run inside one click handler without returning to the event loop. repaint() draws
// at once, where the update scheduled by setText() alone would wait until the handler is done.
void TMainForm::Paint(QLabel* label, const QString& text) {
    label->setText(text);
    label->repaint();
}

void TMainForm::ShowFileName(const QString& text) {
    Paint(FileNameLabel, text);
}
void TMainForm::ShowDescription(const QString& text) {
    Paint(DescriptionLabel, text);
}
void TMainForm::ShowStatus(const QString& text) {
    Paint(StatusLabel, text);
}

// Verification reports into its own label, not through the ProgressView methods. ErrorText goes on
// to ActionButtonClick, so a text left in it here makes a later installation end with the failure
// message.
void TMainForm::btnVerifyFilesClick() {
    DiskVerifier verifier(*Database, SourceFolder.toStdString(),
                          [this](const QString& text) { Paint(LabelVerifyStatus, text); });
    verifier.Verify(ErrorText);
}

// Runs the whole installation or removal before it returns. Run() gives false only for a refused
// folder or group; after any other outcome, including a reported failure, the window closes.
void TMainForm::ActionButtonClick() {
    // The folder and group as the installation really uses them, shown first.
    if (!RemoveMode) {
        FolderNameEdit->setText(UsedFolderName(FolderNameEdit->text()));
        GroupNameEdit->setText(UsedGroupName(GroupNameEdit->text()));
    }
    // Reads the fields after they were rewritten above, so the procedure works with the names the
    // user sees. The context refers to the database, the link, this window and ErrorText, so these
    // must outlive the procedure, which lasts only for this call.
    ProcedureContext context{*Database,
                             *DdeClientConv1,
                             *this,
                             SourceFolder,
                             ExpandHome(FolderNameEdit->text()),
                             GroupNameEdit->text(),
                             DefaultFolder,
                             ErrorText};
    // A refused name leaves the window open to choose another.
    if (RemoveMode ? RemovalProcedure(context).Run() : InstallProcedure(context).Run())
        close();
}

void TMainForm::ExitButtonClick() {
    ErrorText = "Exit Without Installing";
    close();
}
