// Text from the module is shown as it came: tag-like text stays text.
#include "SerialFixture.h"

#include <QImage>

namespace {
QImage Rendered(QLabel& label) {
    QImage image(label.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    label.render(&image);
    return image;
}

// The label looks exactly as it does when told that its text is plain.
bool ShowsPlainText(QLabel* label) {
    label->window()->show(); // laid out as the user sees it
    const QImage shown = Rendered(*label);
    const Qt::TextFormat format = label->textFormat();
    label->setTextFormat(Qt::PlainText);
    const QImage plain = Rendered(*label);
    label->setTextFormat(format);
    return shown == plain;
}
} // namespace

TEST_F(SerialFixture, BannerIsShownAsPlainText) {
    FakePort* p = OpenPort();
    form->Link->State = 5;
    p->Receive("ORVEX <b>ALDER</b> MONITOR <font size=7>V9</font>");
    form->Timer1Timer();
    clock.Advance(2100);
    form->Timer1Timer();
    ASSERT_EQ(form->Link->State, 6);
    EXPECT_TRUE(form->LabelFirmware->text().contains("<b>ALDER</b>"));
    EXPECT_TRUE(ShowsPlainText(form->LabelFirmware));
}

TEST_F(SerialFixture, MonitorWordsAreShownAsPlainText) {
    FakePort* p = OpenPort();
    p->answers['J'] = "J\r\n<h1>JUMP REFUSED</h1>\r\n";
    form->Link->State = 8;
    form->Timer1Timer();
    ASSERT_EQ(form->LabelStatus->text(), "Firmware did not start: <h1>JUMP REFUSED</h1>");
    EXPECT_TRUE(ShowsPlainText(form->LabelStatus));
}
