// The two opt-in fast modes as the window offers them: ticked in the Advanced
// menu, remembered across runs, and chosen by a user after a failed load.
#include "LinkFixture.h"

#include <QSettings>
#include <QTest>

namespace {
class FastLink : public LinkFixture {
protected:
    // Ok pressed with the fast load chosen; the fixture's ticks from there.
    void StartFast(const sim::BenchOptions& options, const QString& file, bool fastestBaud = true) {
        StartBench(options);
        form->menuAdvFastLoad->setChecked(true);
        form->menuAdvFastestBaud->setChecked(fastestBaud);
        form->SelectFilename(FirmwareFile(file));
        form->btnOkClick();
    }
    void TearDown() override {
        QSettings().clear(); // the next test starts from the standard modes
        LinkFixture::TearDown();
    }
    std::string Report() const {
        return "state " + std::to_string(form->Link->State) + ", status " +
               form->LabelStatus->text().toStdString() + "\n" + History().join("\n").toStdString();
    }
};
} // namespace

// As a user meets it: a noisy line spoils the standard load, the status
// points at the fast load, and loading again with it starts the firmware.
TEST_F(FastLink, FailedStandardLoadHintsAtTheFastLoadWhichRecovers) {
    sim::BenchOptions options;
    options.faults.garbleEvery = 300;
    StartFast(options, "KIT7316.ALD", false);
    form->menuAdvFastLoad->setChecked(false);
    for (int i = 0; i < 3000 && !form->cbDLerror->isChecked(); ++i)
        Tick();
    ASSERT_TRUE(form->LabelStatus->text().startsWith("Firmware did not start")) << Report();
    EXPECT_TRUE(form->LabelStatus->text().contains("try Advanced > Fast firmware load"))
        << Report();
    ASSERT_EQ(form->Link->State, 6);

    form->menuAdvFastLoad->trigger();
    ASSERT_TRUE(form->menuAdvFastLoad->isChecked());
    QTest::mouseClick(form->btnDownload, Qt::LeftButton);
    ASSERT_TRUE(RunUntil(9)) << Report();
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::KitFirmware);
    EXPECT_FALSE(form->LabelStatus->text().contains("Fast firmware load")) << Report();
}

TEST_F(FastLink, ModesAreRememberedAcrossRuns) {
    StartBench();
    EXPECT_FALSE(form->menuAdvFastLoad->isChecked());
    EXPECT_FALSE(form->menuAdvPromptEndedReplies->isChecked());
    for (bool on : {true, false}) {
        form->menuAdvFastLoad->setChecked(on);
        form->menuAdvPromptEndedReplies->setChecked(!on);
        TSerialForm next;
        EXPECT_EQ(next.menuAdvFastLoad->isChecked(), on);
        EXPECT_EQ(next.menuAdvPromptEndedReplies->isChecked(), !on);
        EXPECT_TRUE(next.menuAdvFastLoad->isCheckable());
        EXPECT_EQ(next.Link->FastLoad, on);
        EXPECT_EQ(next.Link->PromptEndedReplies, !on);
    }
    form->menuAdvPromptEndedReplies->setChecked(false);
}
