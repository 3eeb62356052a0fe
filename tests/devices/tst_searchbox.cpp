#include "devicedb.h"

#include "base/appcontext.h"
#include "base/languageengine.h"
#include "base/settingsmodel.h"
#include "devices/devicelistmodel.h"
#include "devices/devicesearchindex.h"
#include "devices/searchdebounce.h"
#include "devices/ui/devicegrid.h"
#include "devices/ui/devicesearchbox.h"
#include "support/fakeshell.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

// The search box above the device list, used as a person uses it: typing fast asks for one
// search, of the whole text, a moment after the last key (Enter at once); the search uses the
// index where there is one; Escape brings back the list shown before.
class TestSearchBox : public QObject
{
    Q_OBJECT

private slots:
    void typingAsksOnceThenEscapeRestores();
    void nextKeyStopsTheRunningSearch();
};

namespace {
struct BoxFixture : DeviceDb
{
    FakeShell shell;
    LanguageEngine languages{home.languageFolder(), lexicon};
    SettingsModel settings;
    SessionState globals;
    AppContext context{home, prompter, shell, lexicon, languages, settings, db, globals};
};

QList<qint64> listed(DeviceGrid &grid)
{
    DeviceListModel &model = grid.listModel();
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    QList<qint64> numbers;
    for (int row = 0; row < model.rowCount(); ++row)
        numbers << model.deviceNumber(row);
    return numbers;
}
} // namespace

void TestSearchBox::typingAsksOnceThenEscapeRestores()
{
    BoxFixture f;
    const qint64 pump = f.addDevice({{"devicename", "Čerpadlo kalové"}});
    const qint64 drill = f.addDevice({{"devicename", "Vrtačka"}});
    const qint64 small = f.addDevice({{"devicename", "čerpadlo"}, {"location", "Brno"}});
    QCOMPARE(DeviceSearchIndex::of(f.db).ensure(), DeviceSearchIndex::Outcome::Built);
    DeviceGrid grid(f.context);
    const QString filter = QStringLiteral("select * from devices order by devicenumber ASC");
    grid.setStatement(filter);
    DeviceSearchBox box(f.context, grid);
    QSignalSpy asked(&box.debounce(), &SearchDebounce::searchRequested);
    QSignalSpy changed(&box, &DeviceSearchBox::listChanged);

    QCOMPARE(box.edit()->accessibleName(), f.lexicon(103));
    // Letter by letter (the test's key events know only ASCII, so the box takes them as typed).
    for (const QChar c : QStringLiteral("ČERPADLO"))
        box.edit()->insert(c);
    // Nothing yet while the keys come: the list still shows the filter.
    QCOMPARE(asked.count(), 0);
    QCOMPARE(grid.statement().sql, filter);
    QTRY_COMPARE(asked.count(), 1);
    QCOMPARE(asked.first().first().toString(), QStringLiteral("ČERPADLO"));
    QVERIFY(grid.statement().sql.contains(QLatin1String("kxindex")));
    QCOMPARE(listed(grid), (QList<qint64>{small, pump}));

    // Enter asks at once for what is waiting.
    QTest::keyClicks(box.edit(), QStringLiteral(" brno"));
    QTest::keyClick(box.edit(), Qt::Key_Return);
    QCOMPARE(asked.count(), 2);
    QCOMPARE(listed(grid), (QList<qint64>{small}));

    // Escape: the list shown before the search, at once.
    QTest::keyClick(box.edit(), Qt::Key_Escape);
    QVERIFY(box.edit()->text().isEmpty());
    QCOMPARE(grid.statement().sql, filter);
    QCOMPARE(listed(grid), (QList<qint64>{pump, drill, small}));
    QCOMPARE(changed.last().first().toBool(), false);
    QVERIFY(!box.debounce().isWaiting());
}

// A search the engine still works on when the next key comes is stopped at once, without an
// error; the next text's search then shows exactly what it would have shown anyway.
void TestSearchBox::nextKeyStopsTheRunningSearch()
{
    BoxFixture f;
    // No index: every search reads every row, which takes a while here.
    f.db.execute(QStringLiteral("with recursive c(x) as (select 1 union all select x+1 from c where x<300000) "
                                "insert into devices(devicename, location) select 'kompresor ' || x, 'Brno' from c"));
    DeviceGrid grid(f.context);
    grid.setStatement(QStringLiteral("select * from devices order by devicenumber ASC"));
    DeviceSearchBox box(f.context, grid);
    QSignalSpy asked(&box.debounce(), &SearchDebounce::searchRequested);

    // The time a whole search of this text takes.
    QElapsedTimer clock;
    box.edit()->setText(QStringLiteral("kompresor 1234"));
    clock.start();
    QTest::keyClick(box.edit(), Qt::Key_Return);
    const qint64 whole = clock.elapsed();
    QTest::keyClick(box.edit(), Qt::Key_Escape);
    QVERIFY2(whole > 150, qPrintable(QString::number(whole)));

    // The same search, and a key typed while it runs.
    box.edit()->setText(QStringLiteral("kompresor 1234"));
    QCoreApplication::postEvent(box.edit(), new QKeyEvent(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5")));
    const int before = int(asked.count());
    clock.start();
    QTest::keyClick(box.edit(), Qt::Key_Return);
    const qint64 stopped = clock.elapsed();
    QVERIFY2(stopped < whole / 2, qPrintable(QStringLiteral("%1 of %2 ms").arg(stopped).arg(whole)));
    QCOMPARE(box.edit()->text(), QStringLiteral("kompresor 12345"));
    QVERIFY(f.prompter.unexpected().isEmpty());
    QVERIFY(f.prompter.shown().isEmpty());

    // The next search comes a moment later and lists what that text lists.
    QTRY_COMPARE(asked.count(), before + 2);
    QCOMPARE(asked.last().first().toString(), QStringLiteral("kompresor 12345"));
    const QList<qint64> shown = listed(grid);
    DeviceGrid fresh(f.context);
    QVERIFY(fresh.search(QStringLiteral("kompresor 12345")));
    QCOMPARE(shown, listed(fresh));
    QVERIFY(shown.contains(12345) && shown.contains(123450) && !shown.contains(1234));
}

QTEST_MAIN(TestSearchBox)
#include "tst_searchbox.moc"
