#include "app/ui/devicelistactions.h"
#include "app/ui/mainwindow.h"
#include "app/ui/programblock.h"
#include "base/lexicon.h"
#include "base/messagenumbers.h"
#include "db/database.h"
#include "devices/devicelistmodel.h"
#include "devices/devicestore.h"
#include "devices/ui/devicecardwindow.h"
#include "devices/ui/devicegrid.h"
#include "support/devicerows.h"
#include "support/fakeshell.h"
#include "support/runningprogram.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

#include <QDateTime>
#include <QtTest>

// The running program beside a second installation on the same embedded database: the device
// list follows what the other one commits, without a click, and stays where the person was.
class TestListFollowsOthers : public QObject
{
    Q_OBJECT

    using Running = RunningProgram;

    // A device the default filter lists.
    static QVariantMap listed(const QString &name)
    {
        return {{QStringLiteral("devicename"), name},
                {QStringLiteral("nextdate"), QDateTime(QDate::currentDate().addDays(30), QTime(0, 0))}};
    }

private slots:
    void listFollowsTheOtherInstallation()
    {
        TestHome home;
        Running r(home);
        QVERIFY(r.started);
        r.program.mainWindow()->show();
        const qint64 first = insertDeviceRow(r.db(), listed(QStringLiteral("first")));
        const qint64 second = insertDeviceRow(r.db(), listed(QStringLiteral("second")));
        DeviceStore::of(r.db()).announceChanged();
        QCOMPARE(r.grid().listModel().rowCount(), 2);
        QVERIFY(r.grid().selectDevice(second));

        Database other(home.folder());
        other.open(QStringLiteral("Provider=SQLite;Data Source=data;Initial Catalog=kx1"));
        insertDeviceRow(other, listed(QStringLiteral("from elsewhere")));
        QTRY_COMPARE_WITH_TIMEOUT(r.grid().listModel().rowCount(), 3, 8000);
        QCOMPARE(r.grid().currentDeviceNumber(), second);
        QCOMPARE(r.grid().selectedDeviceNumbers(), QList<qint64>{second});

        // Not while a card is open over the list.
        QVERIFY(r.list().card()->openDevice(first, 0));
        insertDeviceRow(other, listed(QStringLiteral("while the card is open")));
        QTest::qWait(4000);
        QCOMPARE(r.grid().listModel().rowCount(), 3);
        r.list().card()->hide();
        QTRY_COMPARE_WITH_TIMEOUT(r.grid().listModel().rowCount(), 4, 8000);
        QCOMPARE(r.grid().currentDeviceNumber(), second);

        // A row deleted elsewhere and opened before the list has followed: said, no card.
        DeviceStore::of(other).remove(second, {});
        r.prompter.expectMessage();
        r.list().openCurrentDevice();
        QVERIFY(!r.list().card()->isVisible());
        QCOMPARE(r.prompter.messages().last().text, r.program.context().lexicon.text(Message::DeletedElsewhere));
        QCOMPARE(r.grid().listModel().rowCount(), 3);
    }
};

QTEST_MAIN(TestListFollowsOthers)
#include "tst_listfollowsothers.moc"
