#include "app/ui/devicelistactions.h"
#include "app/ui/mainwindow.h"
#include "base/jobprogress.h"
#include "base/ui/progressdialog.h"
#include "db/database.h"
#include "devices/devicelistmodel.h"
#include "devices/ui/devicegrid.h"
#include "reports/ui/reportfilejob.h"
#include "reports/ui/reportpreviewwindow.h"
#include "support/runningprogram.h"
#include "support/testhome.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {
constexpr int devices = 10000;

void fillDevices(Database &db)
{
    db.execute(QStringLiteral("with recursive c(x) as (select 1 union all select x+1 from c where x<%1) "
                              "insert into devices(devicename, location) select 'kompresor č. ' || x, 'Brno' from c")
                   .arg(devices));
}

// Plays the person in front of the screen: waits for the progress dialog, notes what it says,
// then presses its cancel button.
struct Canceller
{
    Canceller()
    {
        QObject::connect(&poll, &QTimer::timeout, [this] {
            QDialog *dialog = ProgressDialog::showingOver(nullptr);
            if (!dialog || pressed.isValid())
                return;
            text = dialog->findChild<QLabel *>(QStringLiteral("prubehl"))->text();
            auto *bar = dialog->findChild<QProgressBar *>(QStringLiteral("prubehpb"));
            barMoved = bar->maximum() == 0 || bar->value() > 0;
            cancelName = dialog->findChild<QPushButton *>(QStringLiteral("prubehzrusitb"))->accessibleName();
            shownAfterMs = sinceStart.elapsed();
            pressed.start();
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("prubehzrusitb")), Qt::LeftButton);
        });
        sinceStart.start();
        poll.start(50);
    }
    QTimer poll;
    QElapsedTimer sinceStart;
    QElapsedTimer pressed;
    QString text;
    QString cancelName;
    bool barMoved = false;
    qint64 shownAfterMs = -1;
};
} // namespace

// Long jobs of the window over a large registry: a progress dialog appears after a short
// moment, says what runs and how far it is, and its cancel stops the job within a second,
// leaving no file.
class TestLongJobs : public QObject
{
    Q_OBJECT
private slots:
    void listExportStopsAtCancel_data();
    void listExportStopsAtCancel();
    void reportStopsAtCancel();
};

void TestLongJobs::listExportStopsAtCancel_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("file");
    QTest::newRow("csv") << QStringLiteral("kxexportcsv") << QStringLiteral("seznam.csv");
    QTest::newRow("xml") << QStringLiteral("kxexportxmla") << QStringLiteral("seznam.xml");
}

void TestLongJobs::listExportStopsAtCancel()
{
    QFETCH(QString, action);
    QFETCH(QString, file);
    TestHome home;
    RunningProgram r(home);
    QVERIFY(r.started);
    r.window().show();
    fillDevices(r.db());
    // Each row weighs as a row of a registry a hundred times larger would.
    r.list().useStatement(QStringLiteral("select d.* from devices d where (select count(*) from devices e "
                                         "where e.devicenumber <= d.devicenumber) > 0"));
    auto *model = static_cast<DeviceListModel *>(r.grid().model());
    QCOMPARE(model->totalCount(), devices);
    const QString path = home.folder() + u'/' + file;
    r.prompter.expectSaveFile(path);
    Canceller person;
    r.window().action(action)->trigger();
    const qint64 afterPress = person.pressed.isValid() ? person.pressed.elapsed() : -1;
    QVERIFY2(person.shownAfterMs >= 0, "no progress dialog");
    QVERIFY(afterPress >= 0 && afterPress < 1000);
    QCOMPARE(person.text, QStringLiteral("exportuje se seznam"));
    QVERIFY(!person.cancelName.isEmpty());
    QVERIFY(!QFile::exists(path));
    QVERIFY(!ProgressDialog::showingOver(nullptr));
    QCOMPARE(r.window().statusText(), QStringLiteral("Přerušeno, nic nebylo změněno ani zapsáno."));
    QVERIFY(r.prompter.unexpected().isEmpty());
    // The window takes input again, and the same export without a cancel writes the file.
    r.prompter.expectSaveFile(path);
    r.window().action(action)->trigger();
    QVERIFY(QFile::exists(path));
    QVERIFY(r.prompter.unexpected().isEmpty());
}

void TestLongJobs::reportStopsAtCancel()
{
    TestHome home;
    RunningProgram r(home);
    QVERIFY(r.started);
    r.window().show();
    fillDevices(r.db());
    r.list().useStatement(QStringLiteral("select * from devices order by devicenumber"));
    QAction *inventory = nullptr;
    for (QAction *a : r.window().reportsMenu()->actions())
        if (a->text().startsWith(QStringLiteral("Soupis")))
            inventory = a;
    QVERIFY(inventory);
    const auto shownPreview = []() -> ReportPreviewWindow * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<ReportPreviewWindow *>(w); p && p->isVisible())
                return p;
        return nullptr;
    };

    // Building the report: cancelled, no preview opens. Each row weighs as a row of a registry a
    // hundred times larger would, so the build outlasts the dialog's delay on any machine.
    r.list().useStatement(QStringLiteral("select d.* from devices d where (select count(*) from devices e "
                                         "where e.devicenumber <= d.devicenumber) > 0 order by d.devicenumber"));
    {
        Canceller person;
        inventory->trigger();
        QVERIFY2(person.shownAfterMs >= 0, "no progress dialog while the report is built");
        QVERIFY(person.pressed.elapsed() < 1000);
        QCOMPARE(person.text, QStringLiteral("Připravuje se tisková sestava…"));
        QVERIFY(!shownPreview());
        QVERIFY(r.prompter.unexpected().isEmpty());
    }
    // Built whole, then written to PDF: cancelled, no file.
    r.list().useStatement(QStringLiteral("select * from devices order by devicenumber"));
    inventory->trigger();
    ReportPreviewWindow *shown = shownPreview();
    QVERIFY(shown);
    QVERIFY(shown->pages().pages.size() > 100);
    // Written to a file: a cancel between pages (PDF) or while the file is made aside (XLSX)
    // leaves the file that was there before as it was.
    struct StopAtPage : JobProgress
    {
        void shown(bool) override
        {
            if (done() >= 3)
                requestCancel();
        }
    };
    for (const QString &kind : {QStringLiteral("pdf"), QStringLiteral("xlsx")}) {
        const QString path = home.folder() + QStringLiteral("/soupis.") + kind;
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the file before");
        old.close();
        StopAtPage stop;
        if (kind == QLatin1String("xlsx"))
            stop.requestCancel();
        QString error;
        QCOMPARE(ReportFileJob::write(shown->pages(), path, &error, stop), ReportFileJob::Result::Cancelled);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the file before"));
        old.close();
    }
    // Not cancelled, the export from the preview's menu writes the whole file.
    const QString pdf = home.folder() + QStringLiteral("/soupis-cely.pdf");
    r.prompter.expectSaveFile(pdf);
    shown->findChild<QAction *>(QStringLiteral("exportpdfa"))->trigger();
    QVERIFY(QFileInfo(pdf).size() > 10000);
    QVERIFY(r.prompter.unexpected().isEmpty());
    shown->close();
}

QTEST_MAIN(TestLongJobs)
#include "tst_longjobs.moc"
