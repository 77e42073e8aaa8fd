// The loader panel on a scripted port: the list of the lines still to send
// and the bar of the lines sent, line by line and anew for each load.
#include "SerialFixture.h"

#include <QTemporaryDir>

#include <fstream>

namespace {
QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}
} // namespace

TEST_F(SerialFixture, LoaderPanelShowsTheLinesLeft) {
    QTemporaryDir folder;
    const QString path = folder.path() + "/KIT7316.ALD";
    std::ofstream(path.toStdString(), std::ios::binary) << "S0aa\r\nS1bb\r\nS9cc\r\n";
    const QStringList lines = {"S0aa", "S1bb", "S9cc"};

    OpenPort();
    form->EditDLfilename->setText(path);
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        form->Link->State = 6;
        form->btnDownloadClick();
        ASSERT_EQ(form->Link->State, 7);
        EXPECT_EQ(Items(form->DownloadMemo), lines);
        EXPECT_EQ(form->LoaderProgressBar->maximum(), 3);
        EXPECT_EQ(form->LoaderProgressBar->value(), 0);
        for (int sent = 1; sent <= 3; ++sent) {
            clock.Advance(200);
            form->Timer1Timer();
            EXPECT_EQ(Items(form->DownloadMemo), lines.mid(sent));
            EXPECT_EQ(form->LoaderProgressBar->value(), sent);
        }
        clock.Advance(200);
        form->Timer1Timer();
        EXPECT_EQ(form->Link->State, 8);
    }
}
