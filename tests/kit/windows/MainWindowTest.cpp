// Program start-up: the windows, their order, and the main window's first look.
#include "Application.h"
#include "ProgramWindows.h"
#include "SerialForm.h"
#include "MainForm.h"
#include "GraphForm.h"
#include "SampleForm.h"

#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {
// Builds the program's windows with CreateProgramWindows before each test and destroys them after
// it, so the global window pointers and label arrays that the tests read are good only inside a
// test body. The fixture sets nothing else, which is why the tests can compare captions and fields
// with their start-up values.
class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override { CreateProgramWindows(); }
    void TearDown() override { DestroyProgramWindows(); }
};

// Every caption of a widget and its children, for the clipping check.
void expectCaptionsFit(QWidget* window) {
    // Layouts give widgets their final size when the window is shown and its events are processed.
    // The children of a hidden window also answer false to isVisible, so without these two lines
    // the loops below would skip every caption.
    window->show();
    QApplication::processEvents();
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // A wrapped label may be narrower than its text, as it takes more lines instead.
        if (!label->isVisible() || label->wordWrap())
            continue;
        int needed = label->fontMetrics().horizontalAdvance(label->text());
        EXPECT_GE(label->width(), needed) << label->text().toStdString();
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisible())
            continue;
        // A button needs room for its frame or check mark besides the text, so its own minimum
        // hint is the measure, not the text width alone.
        EXPECT_GE(button->width(), button->minimumSizeHint().width())
            << button->text().toStdString();
    }
    window->hide();
}
} // namespace

TEST_F(ProgramFixture, WindowsAreCreatedWithTheirCaptions) {
    EXPECT_EQ(platform::ApplicationTitle(), "QDC7316 Evaluation Kit");
    // Fatal checks, because the caption checks below go through these pointers.
    ASSERT_NE(MainForm, nullptr);
    ASSERT_NE(GraphForm, nullptr);
    ASSERT_NE(SampleForm, nullptr);
    ASSERT_NE(SerialForm, nullptr);
    // The upload graph window is not made at start-up; a sampling run creates it.
    EXPECT_EQ(UploadGraphForm, nullptr);
    EXPECT_EQ(MainForm->windowTitle(), "QDC7316 Evaluation Kit - Not Connected");
    EXPECT_EQ(GraphForm->windowTitle(), "Real Time Data");
    EXPECT_EQ(SerialForm->windowTitle(), "Orvex Evalution Kit Serial Interface [05/29/2003]");
}

TEST_F(ProgramFixture, MainWindowStartsUnknown) {
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(ChannelLabels[ch]->text(), QString("CH%1").arg(ch));
        EXPECT_EQ(VoltLabels[ch]->text(), "+?.??? V");
        EXPECT_EQ(CodeLabels[ch]->text(), "???");
    }
    EXPECT_EQ(MainForm->StatusLabel->text(), "*");
    // CodeRms starts with the volt placeholder, unlike the other three Code labels, so it is
    // checked in this group.
    for (QLabel* label : {MainForm->VAvg, MainForm->VMin, MainForm->VMax, MainForm->CodeRms})
        EXPECT_EQ(label->text(), "+?.??? V");
    for (QLabel* label : {MainForm->CodeAvg, MainForm->CodeMin, MainForm->CodeMax})
        EXPECT_EQ(label->text(), "???");
    EXPECT_EQ(MainForm->UpdateRateComboBox->currentText(), "500");
    EXPECT_EQ(MainForm->UpdateRateComboBox->count(), 11);
    EXPECT_EQ(MainForm->ComboBox2->count(), 9);
    EXPECT_EQ(MainForm->VrefEdit->text(), "4.096");
    EXPECT_EQ(MainForm->LabelSampleRate->text(), "Sample rate: 6 ksps");
    EXPECT_FALSE(MainForm->AUTOREADcheckbox->isChecked());
    EXPECT_EQ(MainForm->Timer1->interval(), 1000);
}

TEST_F(ProgramFixture, MenuBarHasItsCaptions) {
    // The texts are compared as one list with their & access key marks, so a missing, added or
    // moved menu fails the test.
    QStringList bar;
    for (QAction* item : MainForm->MainMenu1->actions())
        bar << item->text();
    EXPECT_EQ(bar, (QStringList{"&Input", "&View", "&Colors", "&Sample!", "&Help"}));
    EXPECT_EQ(MainForm->menuInputCH[7]->text(), "CH&7");
    EXPECT_EQ(MainForm->menuColorCH[3]->text(), "Color CH&3");
}

TEST_F(ProgramFixture, NothingIsClipped) {
    expectCaptionsFit(MainForm);
    expectCaptionsFit(SerialForm);
    expectCaptionsFit(SampleForm);
}

// Shrunk as far as the window system lets it, the main window keeps its
// controls apart and their captions whole.
TEST_F(ProgramFixture, MainWindowShrunkKeepsItsControlsApart) {
    MainForm->show();
    // As a session without a window manager lets the window system do: no
    // minimum size holds the window.
    MainForm->setMinimumSize(0, 0);
    // Asks for less than the controls need. The window is expected to grow back to its minimum
    // hint in both directions, which can take several turns of the event loop, hence the wait
    // below.
    MainForm->resize(250, 150);
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([] {
        return MainForm->width() >= MainForm->minimumSizeHint().width() &&
               MainForm->height() >= MainForm->minimumSizeHint().height();
    }));
    // The groups are found by object name, Shape and one digit, among the direct children of the
    // central widget. Their geometries therefore share one coordinate system and can be compared.
    const QList<QFrame*> groups = MainForm->centralWidget()->findChildren<QFrame*>(
        QRegularExpression("^Shape\\d$"), Qt::FindDirectChildrenOnly);
    // With an empty list the loops below would pass without checking anything.
    ASSERT_EQ(groups.size(), 5);
    for (QFrame* a : groups)
        for (QFrame* b : groups)
            if (a != b) {
                // Groups that merely touch pass: rectangles intersect when they share at least one
                // pixel.
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << a->objectName().toStdString() << " " << b->objectName().toStdString();
            }
    for (QFrame* group : groups)
        for (QWidget* control : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_GE(control->width(), control->minimumSizeHint().width())
                << control->metaObject()->className();
    // Comes last because it hides the window when it is done.
    expectCaptionsFit(MainForm);
}

// A long estimate wraps within the sampling tool instead of widening it.
TEST_F(ProgramFixture, SamplingEstimateWrapsInsideTheTool) {
    SampleForm->show();
    QApplication::processEvents();
    const int width = SampleForm->width();
    // The run count is set before the long text, so that an estimate written for the new count
    // cannot replace the text under test.
    SampleForm->RunsSpinBox->setValue(1000);
    SampleForm->LabelSampleTime->setText(
        "1.365 seconds worth of data, plus approx. 532.5 seconds to transfer data per run; "
        "1000 runs: approx. 148 h 17 min");
    QApplication::processEvents();
    EXPECT_EQ(SampleForm->width(), width);
    QLabel* estimate = SampleForm->LabelSampleTime;
    EXPECT_LE(estimate->geometry().right(), SampleForm->width());
    // heightForWidth gives the height the wrapped text takes at the label's present width; a lower
    // label would cut off its last lines.
    EXPECT_GE(estimate->height(), estimate->heightForWidth(estimate->width()));
    SampleForm->hide();
}

TEST_F(ProgramFixture, SerialWindowStartsOnTheFriendlyPanel) {
    // The serial window is not shown here, so isVisible would be false for every panel.
    // isVisibleTo tells whether the panel would appear once the window is shown.
    EXPECT_TRUE(SerialForm->PanelFriendly->isVisibleTo(SerialForm));
    EXPECT_TRUE(SerialForm->MemoHistory->isVisibleTo(SerialForm));
    for (QWidget* panel : {SerialForm->PanelFirmware, SerialForm->PanelHardware,
                           SerialForm->PanelApplication, SerialForm->PanelDownloader})
        EXPECT_FALSE(panel->isVisibleTo(SerialForm));
    EXPECT_EQ(SerialForm->cbxFriendlyPort->itemText(0), "Automatic");
    EXPECT_EQ(SerialForm->cbxFriendlyPort->itemText(1), "\\\\.\\COM1");
    // The friendly list is the hardware list with "Automatic" put in front, so a port's index
    // there is one higher than in the hardware list.
    EXPECT_EQ(SerialForm->cbxFriendlyPort->count(), SerialForm->cbxHwPort->count() + 1);
    EXPECT_EQ(SerialForm->LabelState->text(), "select which port is the Orvex evaluation kit:");
    EXPECT_EQ(SerialForm->LabelStatus->text(), "click the Ok button to begin ");
    // The doubled ampersand is shown as a single one; a lone & would mark an access key.
    EXPECT_EQ(SerialForm->btnFwReset->text(), "Reset && Close");
    EXPECT_EQ(SerialForm->EditDLfilename->text(), ".\\KIT5523.ALD");
    EXPECT_TRUE(SerialForm->menuAdvAllow115200baud->isChecked());
    EXPECT_EQ(SerialForm->Timer1->interval(), 200);
    EXPECT_TRUE(SerialForm->Timer1->isActive());
    EXPECT_EQ(SerialForm->Link->AppQueryTimeout, 50u);
    EXPECT_EQ(SerialForm->Link->BannerQuietTime, 2000u);
    // No debugger library beside this program.
    EXPECT_FALSE(SerialForm->menuAdvancedDebugger->isEnabled());
}

TEST_F(ProgramFixture, ViewMenuFollowsPanels) {
    // The panel is changed behind the menu's back. menuViewClick then has to take the check marks
    // from what the panels really show, while triggering an item turns its panel over: hardware
    // from hidden to shown, history from shown to hidden.
    SerialForm->PanelFirmware->setVisible(true);
    SerialForm->menuViewClick();
    EXPECT_TRUE(SerialForm->menuViewFirmware->isChecked());
    SerialForm->menuViewHardware->trigger();
    EXPECT_TRUE(SerialForm->PanelHardware->isVisibleTo(SerialForm));
    SerialForm->menuViewHistory->trigger();
    EXPECT_FALSE(SerialForm->MemoHistory->isVisibleTo(SerialForm));
}

TEST_F(ProgramFixture, TimerAndQueryTimeoutMenus) {
    SerialForm->menuTimer1000ms->trigger();
    EXPECT_EQ(SerialForm->Timer1->interval(), 1000);
    // Choosing an item sets the interval at once; the check marks are compared after
    // menuTimerClick, which brings them in line with the timer.
    SerialForm->menuTimerClick();
    EXPECT_TRUE(SerialForm->menuTimer1000ms->isChecked());
    EXPECT_FALSE(SerialForm->menuTimer200ms->isChecked());
    SerialForm->menuAppQueryTimeoutItems[6]->trigger(); // 1000 msec
    EXPECT_EQ(SerialForm->Link->AppQueryTimeout, 1000u);
    SerialForm->menuAppQueryTimeoutClick();
    // The chosen item must be checked and each other one unchecked, so the marks act as a single
    // choice.
    for (int i = 0; i < SerialForm->menuAppQueryTimeoutItems.size(); ++i)
        EXPECT_EQ(SerialForm->menuAppQueryTimeoutItems[i]->isChecked(), i == 6);
}

TEST_F(ProgramFixture, ModalResultOutsideModalShowingDoesNotHide) {
    SerialForm->show();
    // The window was opened with show, so there is no modal loop for a result to end, and setting
    // one must leave the window on the screen.
    SerialForm->SetModalResult(mrOk);
    EXPECT_TRUE(SerialForm->isVisible());
    SerialForm->SetModalResult(mrCancel);
    EXPECT_TRUE(SerialForm->isVisible());
    SerialForm->reject(); // Esc hides the window shown beside the main window
    EXPECT_FALSE(SerialForm->isVisible());
}
