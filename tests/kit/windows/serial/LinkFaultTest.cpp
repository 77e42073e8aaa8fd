// What the serial window shows when the link's device goes away.
#include "SerialFixture.h"

#include <cerrno>

// A real adapter pulled out: reads go quiet, but the modem lines fail as the
// window refreshes its panel.
TEST_F(SerialFixture, RemovedDeviceIsNoticedByThePanelRefresh) {
    for (int code : {EIO, ENXIO, ENODEV}) {
        SCOPED_TRACE(code);
        FakePort* p = OpenPort();
        form->Link->State = 9;
        form->cbAppEnabled->setChecked(true);
        p->failures["GetCommModemStatus"] = platform::OsError{code, "gone"};
        form->Timer1Timer();
        EXPECT_FALSE(form->Link->PortOpen());
        EXPECT_EQ(form->Link->State, 0);
        EXPECT_EQ(History().last(), "Device removed: \\\\.\\COM1");
        EXPECT_EQ(form->LabelStatus->text(), "Device removed: \\\\.\\COM1");
        EXPECT_FALSE(form->cbAppEnabled->isChecked());
        EXPECT_TRUE(form->btnHwOpen->isEnabled());
        TearDown();
        SetUp();
    }
}
