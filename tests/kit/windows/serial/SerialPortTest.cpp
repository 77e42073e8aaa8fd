// The hardware panel and the menus of the serial window: what they set on the
// link and what they show of its port.
#include "Application.h"
#include "SerialFixture.h"

#include <QSettings>

#include <functional>

// Checks the hardware panel and menus in both directions: what a click or tick sets on the link
// and its port, and what the window shows when the port or link reports something. Tests work on a
// scripted port whose fields, such as dcb, rts and written, show what reached it. OpenPort hands
// that port to the window and returns a plain view of it, which is valid only while the window
// keeps the port. Handlers are called directly, without real clicks.
TEST_F(SerialFixture, SystemDevicesSayWhoTheyAre) {
    const QString identity = "FT232R USB UART; USB: FTDI FT232R USB UART, serial number A50285BI";
    provider->extraNames = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
    provider->identities["/dev/ttyUSB1"] = identity.toStdString();
    auto* usb = new FakePort;
    provider->ports["/dev/ttyUSB1"] = usb;
    // The fixture's window was built before these names were added, so a new one is made to list
    // them. The global pointer is cleared first because the assignment destroys the window it
    // points to.
    SerialForm = nullptr;
    form = std::make_unique<TSerialForm>();
    form->Timer1->stop();
    SerialForm = form.get();

    // The item text stays the name that is opened; the identity is its tool tip.
    ASSERT_EQ(form->cbxHwPort->itemText(5), "/dev/ttyUSB1");
    ASSERT_EQ(form->cbxFriendlyPort->itemText(6), "/dev/ttyUSB1");
    EXPECT_EQ(form->cbxHwPort->itemData(5, Qt::ToolTipRole).toString(), identity);
    EXPECT_EQ(form->cbxFriendlyPort->itemData(6, Qt::ToolTipRole).toString(), identity);
    // The port at index 4 was given no identity, so it must have no tool tip.
    EXPECT_TRUE(form->cbxHwPort->itemData(4, Qt::ToolTipRole).toString().isEmpty());

    form->cbxHwPort->setCurrentIndex(5);
    EXPECT_TRUE(form->Link->DoOpenPort());
    EXPECT_EQ(History().last(), "Connected to serial port /dev/ttyUSB1 (" + identity + ")");
}

namespace {
// A mode or flag of the link and the item that shows it.
struct Bound {
    const char* name;
    // A reference to the link's own flag, so a test can read and write it directly; it is valid
    // only as long as the link.
    bool& mode;
    std::function<void(bool)> tick;
    std::function<bool()> ticked;
};

// A template because menu actions and check boxes both have setChecked and isChecked but share no
// base class that declares them.
template <class Item> Bound bound(const char* name, bool& mode, Item* item) {
    return {name, mode, [item](bool on) { item->setChecked(on); },
            [item] { return item->isChecked(); }};
}
} // namespace

// Each tick item and check box sets its mode or flag on the link, and shows
// it again when the link changes it.
TEST_F(SerialFixture, MenusAndBoxesSetTheLinksModes) {
    TSerialLink& link = *form->Link;
    const Bound items[] = {
        bound("Capture Tx", link.CaptureTx, form->menuCaptureTx),
        bound("Capture Rx", link.CaptureRx, form->menuCaptureRx),
        bound("Expect beacon", link.ExpectBeacon, form->menuAdvExpectBeacon),
        bound("Auto load", link.AutoDownload, form->menuAdvAutoDownload),
        bound("Fastest baud", link.FastestBaud, form->menuAdvFastestBaud),
        bound("Allow 115200", link.Allow115200, form->menuAdvAllow115200baud),
        bound("Fast load", link.FastLoad, form->menuAdvFastLoad),
        bound("Prompt-ended replies", link.PromptEndedReplies, form->menuAdvPromptEndedReplies),
        bound("Skip nulls", link.SkipNulls, form->cbSkipNulls),
        bound("App enabled", link.AppEnabled, form->cbAppEnabled),
        bound("Loader running", link.LoaderRunning, form->cbDLrunning),
        bound("Loader busy", link.LoaderBusy, form->cbDLbusy),
        bound("Loader error", link.LoaderError, form->cbDLerror),
    };
    for (const Bound& item : items) {
        SCOPED_TRACE(item.name);
        const bool first = item.mode;
        // Starting with the opposite value makes both steps real changes and ends on the value
        // found: a flag that was true goes to false, then back to true.
        for (bool on : {!first, first}) {
            item.tick(on);
            EXPECT_EQ(item.mode, on);
        }
        for (bool on : {!first, first}) {
            item.mode = on;
            // Writing the flag through the reference tells nobody, so the signal that makes the
            // window read it again is emitted here.
            emit link.SettingsChanged();
            EXPECT_EQ(item.ticked(), on);
        }
    }
    QSettings().clear(); // the fast modes are remembered: the next test starts without them
}

TEST_F(SerialFixture, BaudDropDownGainsReportedRate) {
    FakePort* p = OpenPort();
    p->dcb.BaudRate = 2400;
    EXPECT_EQ(form->Link->DoGetBaud(), 2400u);
    EXPECT_EQ(form->cbxHwBaud->currentText(), "2400");
    p->dcb.BaudRate = 1200;
    form->Link->DoGetBaud();
    // A reported rate that the list lacks is added, and 2400 must stay after the port has moved on
    // to 1200.
    EXPECT_GE(form->cbxHwBaud->findText("2400"), 0); // kept
    EXPECT_EQ(form->cbxHwBaud->count(), 5);
    EXPECT_TRUE(form->Link->DoHwSetBaud(4800));
    EXPECT_EQ(form->cbxHwBaud->currentText(), "4800");
}

TEST_F(SerialFixture, ConsoleSendsWithEscAndCrThenDrains) {
    FakePort* p = OpenPort();
    form->EditHwSend->setText("L");
    form->cbHwESC->setChecked(true);
    form->cbHwCR->setChecked(true);
    p->echo = false;
    // The answer is tied to the carriage return, the last of the three bytes sent, so it arrives
    // only once the whole line is out. With the echo off, the receive box holds nothing but this
    // answer.
    p->answers['\r'] = "ok>";
    form->btnHwSendClick();
    EXPECT_EQ(p->written, "\x1BL\r");
    EXPECT_EQ(form->EditHwRecv->text(), "ok>");
}

TEST_F(SerialFixture, ConsoleLinesAndPanelRefresh) {
    FakePort* p = OpenPort();
    form->cbRTS->setChecked(false);
    form->cbRTSClick();
    EXPECT_FALSE(p->rts);
    form->cbDTR->setChecked(true);
    form->cbDTRClick();
    EXPECT_TRUE(p->dtr);
    form->cbRTS->setChecked(true);
    form->cbRTSClick();
    // The tick copies the port's modem lines into the boxes and sets the buttons to match an open
    // port.
    form->Timer1Timer();
    EXPECT_TRUE(form->cbCTS->isChecked());
    EXPECT_TRUE(form->cbDSR->isChecked());
    EXPECT_TRUE(form->btnHwClose->isEnabled());
    EXPECT_FALSE(form->btnHwOpen->isEnabled());
    form->btnHwCloseClick();
    // No tick comes between the click and these checks, so closing must update the panel by
    // itself.
    EXPECT_FALSE(form->btnHwClose->isEnabled());
    EXPECT_TRUE(form->btnHwOpen->isEnabled());
    EXPECT_FALSE(form->EditHwSend->isEnabled());
}

TEST_F(SerialFixture, BaudDropDownChangeSetsPort) {
    FakePort* p = OpenPort();
    form->cbxHwBaud->setCurrentText("9600");
    form->cbxHwBaudChange();
    EXPECT_EQ(p->dcb.BaudRate, 9600u);
    // Text that is no number reads as 0, and the port must keep its 9600.
    form->cbxHwBaud->setCurrentText("fast");
    EXPECT_NO_THROW(form->cbxHwBaudChange()); // 0 is refused
    EXPECT_EQ(p->dcb.BaudRate, 9600u);
}
