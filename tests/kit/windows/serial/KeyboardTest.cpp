// The friendly panel driven from the keyboard, with real key events: a typed
// port name is tried once whether Return or Ok starts it, and after a failed
// attempt Return starts the next one.
#include "LinkFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {
class Keyboard : public LinkFixture {
protected:
    void ShowWindow() {
        StartBench();
        form->SelectFilename(FirmwareFile("KIT7316.ALD"));
        form->show();
        QApplication::setActiveWindow(form.get());
        form->cbxFriendlyPort->setFocus();
    }
    // Replaces the port box's text the way a user does: select all, type.
    void TypePort(const QString& name) {
        QLineEdit* edit = form->cbxFriendlyPort->lineEdit();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, name);
    }
    // Return goes where the keyboard focus of the window is.
    void PressReturn() { QTest::keyClick(form->focusWidget(), Qt::Key_Return); }
    QStringList Items(QComboBox* box) const {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }
};

const QString TypedPort = "\\\\.\\COM7";
} // namespace

TEST_F(Keyboard, TypedPortIsTriedOnceWhetherReturnOrOkStartsIt) {
    for (bool byReturn : {true, false}) {
        SCOPED_TRACE(byReturn ? "Return" : "Ok");
        ShowWindow();
        const int hwPorts = form->cbxHwPort->count();
        TypePort(TypedPort);
        if (byReturn)
            PressReturn();
        else
            QTest::mouseClick(form->btnOk, Qt::LeftButton);
        ASSERT_TRUE(RunUntil(0, 20));

        EXPECT_EQ(Items(form->cbxHwPort).count(TypedPort), 1);
        EXPECT_EQ(Items(form->cbxFriendlyPort).count(TypedPort), 1);
        EXPECT_EQ(form->cbxHwPort->count(), hwPorts + 1);
        EXPECT_EQ(form->cbxFriendlyPort->count(), form->cbxHwPort->count() + 1);
        EXPECT_EQ(form->cbxHwPort->currentText(), TypedPort);
        EXPECT_EQ(History().filter("Cannot open").size(), 1) << History().join("\n").toStdString();
        EXPECT_TRUE(History().filter("Cannot open").value(0).contains(TypedPort));
        EXPECT_TRUE(History().filter("without a port name").isEmpty());
        EXPECT_EQ(form->LabelStatus->text(), "Not found on specified port. Check connections.");
        TearDown();
    }
}

TEST_F(Keyboard, ReturnStartsANewAttemptAfterAFailedSearch) {
    ShowWindow();
    TypePort(TypedPort);
    PressReturn();
    ASSERT_TRUE(RunUntil(0, 20));
    Tick(); // idle again: Ok enabled and the default button
    ASSERT_TRUE(form->btnOk->isEnabled());
    ASSERT_TRUE(form->btnOk->isDefault());

    PressReturn();
    EXPECT_NE(form->Link->State, 0) << "Return did not start a new attempt";
    ASSERT_TRUE(RunUntil(0, 20));
    // The same error again counts up on its line.
    EXPECT_EQ(History().last(), "Error 2: Cannot open \\\\.\\COM7: No such file or directory "
                                "(repeated 1 times)");
}
