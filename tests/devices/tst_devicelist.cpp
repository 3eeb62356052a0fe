/*
 * Checks the data side of the device list without windows: DeviceListModel reading a statement in
 * chunks and pages, its deferred count, search statements, CSV and XML export, whole-file writing
 * and the command-line export. Each test builds a fresh DeviceDb, whose devices are numbered from
 * 1 in insertion order, and sets a statement on a model, which reads the first chunk at once;
 * fetchMore, rowOfDevice and countNow read further. QAbstractItemModelTester is attached only
 * where the model's fetching is settled, because the tester fetches from inside the model's own
 * notifications. The export tests compare what the window would write with what runExportCommand
 * writes from the same home folder, byte for byte.
 */
#include "devicedb.h"

#include "db/dberror.h"
#include "db/dialect.h"
#include "devices/devicecolumns.h"
#include "devices/csvexport.h"
#include "devices/devicelistexport.h"
#include "devices/devicestore.h"
#include "devices/devicelistmodel.h"
#include "devices/devicesearch.h"
#include "app/exportcommand.h"
#include "base/exportfile.h"
#include "devices/filterfile.h"
#include "base/gridlayout.h"
#include "devices/xmlexport.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QFile>
#include <QtTest>

class TestDeviceList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void search_data();
    void search();
    void chunks();
    void countComesAfterTheFirstChunk();
    void longListStaysBounded();
    void firstChunkReadOnce();
    void statementsReadWhole();
    void csvQuotingAndHiddenColumns();
    void xmlAllColumnsEscaped();
    void xmlEmptyFilterWritesNothing();
    void failedWriteKeepsOldFile();
    void commandMatchesGrid();
    void commandErrors();
    void shippedFilters_data();
    void shippedFilters();
};

namespace {
// The column names of the devices table, as the search statement and the layout need them.
QStringList deviceFields(Database &db)
{
    return DeviceStore::of(db).fieldsOf(QStringLiteral("select * from devices"));
}

// Fetches every remaining chunk first, so the numbers cover the whole list, not only the first
// chunk.
QList<qint64> numbersOf(DeviceListModel &model)
{
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    QList<qint64> numbers;
    for (int r = 0; r < model.rowCount(); ++r)
        numbers << model.deviceNumber(r);
    return numbers;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, so the comparison fails instead of the
    // test stopping on an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

void TestDeviceList::initTestCase()
{
    // The Czech locale sets the header titles, the decimal comma and the date format the tests
    // expect.
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
}

void TestDeviceList::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qint64>>("expected"); // device numbers, newest first
    // Devices: 1 is Čerpadlo kalové due 2026-03-01, 2 is Vrtačka owned by O'Brien with 4711
    // interval days, 3 is čerpadlo in Brno.
    QTest::newRow("apostrophe is searched for") << "O'Brien" << QList<qint64>{2};
    // Upper-case Czech letters match lower-case ones, so ČERPADLO finds both pumps, 3 and 1.
    QTest::newRow("Czech capitals find small letters") << "ČERPADLO" << QList<qint64>{3, 1};
    // Each word must appear in some column: both pumps match čerpadlo, but only device 3 also has
    // Brno.
    QTest::newRow("two words, each in some column") << "čerpadlo brno" << QList<qint64>{3};
    QTest::newRow("a number column as text") << "4711" << QList<qint64>{2};
    // A date is matched in its stored text form, so 2026-03 finds device 1.
    QTest::newRow("a date as stored") << "2026-03" << QList<qint64>{1};
    // The empty word between two blanks is ignored, giving the same result as a single blank.
    QTest::newRow("double blank matches on both words") << "čerpadlo  brno" << QList<qint64>{3};
    QTest::newRow("nothing") << "zzz" << QList<qint64>{};
}

void TestDeviceList::search()
{
    QFETCH(QString, text);
    QFETCH(QList<qint64>, expected);
    DeviceDb d;
    d.addDevice({{"devicename", "Čerpadlo kalové"}, {"nextdate", QDateTime(QDate(2026, 3, 1), QTime(0, 0))}});
    d.addDevice({{"devicename", "Vrtačka"}, {"owner", "O'Brien"}, {"intervaldays", 4711}});
    d.addDevice({{"devicename", "čerpadlo"}, {"location", "Brno"}});
    DeviceListModel model(d.db, d.lexicon);
    // The statement is built from the typed text, the table's columns and the database dialect,
    // then run like any filter.
    model.setStatement(DeviceSearch::statement(text, deviceFields(d.db), d.db.dialect()));
    QCOMPARE(numbersOf(model), expected);
}

void TestDeviceList::chunks()
{
    DeviceDb d;
    d.db.beginTransaction();
    for (int i = 0; i < 25; ++i)
        d.addDevice({{"devicename", QStringLiteral("d%1").arg(i)}});
    d.db.commit();
    {
        // The tester fetches on its own, so it gets a model of its own; it comes after the
        // first reset because it would fetch more from inside that reset's notification.
        DeviceListModel checked(d.db, d.lexicon);
        checked.setChunkSize(10);
        checked.setStatement(QStringLiteral("select * from devices order by devicenumber DESC"));
        QAbstractItemModelTester tester(&checked, QAbstractItemModelTester::FailureReportingMode::QtTest);
        while (checked.canFetchMore(QModelIndex()))
            checked.fetchMore(QModelIndex());
        // Emptying the list while the tester still watches lets it check that reset too.
        checked.setStatement(QStringLiteral("select * from devices where 1=0"));
    }
    DeviceListModel model(d.db, d.lexicon);
    model.setChunkSize(10);
    model.setStatement(QStringLiteral("select * from devices order by devicenumber DESC"));
    // totalCount gives all 25, while only the first chunk of 10 is offered.
    QCOMPARE(model.totalCount(), 25);
    QCOMPARE(model.rowCount(), 10);
    // The devices table has 31 columns, all listed.
    QCOMPARE(model.columnCount(), 31);
    QVERIFY(model.canFetchMore(QModelIndex()));
    model.fetchMore(QModelIndex());
    QCOMPARE(model.rowCount(), 20);
    // In descending order device 1 is the last row, 24; finding it fetches the remaining rows.
    QCOMPARE(model.rowOfDevice(1), 24); // fetches the rest to find it
    QCOMPARE(model.rowCount(), 25);
    QVERIFY(!model.canFetchMore(QModelIndex()));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("číslo zařízení"));
    QCOMPARE(model.headerData(model.fieldIndex("active"), Qt::Horizontal).toString(), QStringLiteral("aktivní"));
    // List cells are never editable.
    QVERIFY(!(model.flags(model.index(0, 2)) & Qt::ItemIsEditable));
    const QModelIndex next = model.index(0, model.fieldIndex("nextdate"));
    // The placeholder written for dates not given is flagged by InvisibleDateRole, while the
    // display role still gives its text.
    QCOMPARE(model.data(next, DeviceListModel::InvisibleDateRole).toBool(), true);
    QCOMPARE(model.data(next).toString(), QStringLiteral("31.12.1899 9:17:23"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("True"));
    // A device with no service cycle gets the noCycle colour.
    QCOMPARE(model.data(model.index(0, 0), DeviceListModel::RowColourRole).toUInt(), DueColours().noCycle);
    model.setStatement(QStringLiteral("select * from devices where 1=0"));
    QCOMPARE(model.rowCount(), 0);
    // A failing statement throws DbError and leaves no rows, yet it is kept as the model's
    // statement.
    QVERIFY_THROWS_EXCEPTION(DbError, model.setStatement(QStringLiteral("select * from nosuchtable")));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.statement().sql, QStringLiteral("select * from nosuchtable"));
}

void TestDeviceList::countComesAfterTheFirstChunk()
{
    DeviceDb d;
    d.db.beginTransaction();
    for (int i = 0; i < 300; ++i)
        d.addDevice({{"devicename", QStringLiteral("d%1").arg(i % 7)}});
    d.db.commit();
    DeviceListModel model(d.db, d.lexicon);
    model.setChunkSize(100);
    QSignalSpy counts(&model, &DeviceListModel::totalCountKnown);

    // A list shorter than what opening reads is counted by that read.
    model.setStatement(QStringLiteral("select * from devices where devicenumber <= 120"));
    QCOMPARE(model.knownCount(), std::optional<int>(120));
    QCOMPARE(counts.size(), 1);

    // 300 rows go past that first read, so the count stays pending and 100 rows are offered.
    model.setStatement(QStringLiteral("select * from devices order by devicenumber desc"));
    QVERIFY(model.isCountPending());
    QCOMPARE(model.rowCount(), 100);
    QVERIFY(model.canFetchMore(QModelIndex()));
    // Finding a device in the first chunk needs no count.
    QCOMPARE(model.rowOfDevice(250), 50);
    QVERIFY(model.isCountPending());
    // Going past it counts first, and offers no row beyond the end.
    model.fetchMore(QModelIndex());
    QCOMPARE(model.knownCount(), std::optional<int>(300));
    QCOMPARE(model.rowCount(), 200);
    QCOMPARE(numbersOf(model).size(), 300);
    QCOMPARE(counts.size(), 2);

    // A count the engine refuses (here a row past the first chunk fails) is told, shows no
    // number, and nothing is offered past the rows shown.
    {
        QSignalSpy failed(&model, &DeviceListModel::countFailed);
        // The expression fails only for devices above 200; ordered by number, the first chunk (1
        // to 100) opens, and the count fails when it reaches 201.
        model.setStatement(QStringLiteral("select * from devices where case when devicenumber > 200 then "
                                          "abs(-9223372036854775807 - 1) else 1 end order by devicenumber"));
        QVERIFY(model.isCountPending());
        model.fetchMore(QModelIndex());
        QCOMPARE(failed.size(), 1);
        QVERIFY(!model.isCountPending());
        QCOMPARE(model.knownCount(), std::nullopt);
        // After a failed count the 100 rows shown stay, no more are offered and no count is
        // announced.
        QCOMPARE(model.rowCount(), 100);
        QVERIFY(!model.canFetchMore(QModelIndex()));
        QCOMPARE(counts.size(), 2);
    }
    // A good statement afterwards reads all 300 again.
    model.setStatement(QStringLiteral("select * from devices order by devicenumber desc"));
    QCOMPARE(numbersOf(model).size(), 300);

    // A title click on the counted list keeps the count; the same filter read again counts
    // again, and rows that went away meanwhile leave the view.
    model.setStatement(model.sortedStatement(model.fieldIndex("devicename")));
    QCOMPARE(model.knownCount(), std::optional<int>(300));
    // Refreshing the same filter counts again, since rows may have changed meanwhile.
    model.refresh();
    QVERIFY(model.isCountPending());
    SqlQuery q(d.db);
    q.setSql(QStringLiteral("delete from devices where devicenumber > 50"));
    q.execute();
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // countNow finds 50; the rows beyond them leave the view in one removal, and the list is
    // complete.
    model.countNow();
    QCOMPARE(model.knownCount(), std::optional<int>(50));
    QCOMPARE(model.rowCount(), 50);
    QCOMPARE(removed.size(), 1);
    QVERIFY(!model.canFetchMore(QModelIndex()));
    QCOMPARE(counts.last().first().toInt(), 50);
}

void TestDeviceList::longListStaysBounded()
{
    DeviceDb d;
    const int count = 3000;
    d.db.beginTransaction();
    for (int i = 0; i < count; ++i)
        d.addDevice({{"devicename", QStringLiteral("d%1").arg(i % 7)}, {"owner", QStringLiteral("Kompresor")}});
    d.db.commit();

    DeviceListModel model(d.db, d.lexicon);
    // Seven names over 3000 rows: pages cut through runs of equal names, and every row must
    // still come exactly once.
    model.setStatement(QStringLiteral("select * from devices where owner='Kompresor' order by devicename;"));
    QCOMPARE(model.totalCount(), count);
    // Rows held at most: page size times the number of pages kept; the check below makes it less
    // than half of 3000, so reading to the end must drop pages.
    const int held = model.rowCache().pageSize() * model.rowCache().maxPages();
    QVERIFY(held < count / 2);

    QList<qint64> listed;
    {
        // Scrolled to the end: names in order, each device once, only a few pages held.
        while (model.canFetchMore(QModelIndex()))
            model.fetchMore(QModelIndex());
        // The tester only once nothing is left to fetch: it fetches more from inside the
        // model's own notifications.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QString previous;
        for (int r = 0; r < count; ++r) {
            const QString name = model.value(r, QStringLiteral("devicename")).toString();
            // Names never go down from one row to the next.
            QVERIFY(name >= previous);
            previous = name;
            listed << model.deviceNumber(r);
            // Rows held never exceed the bound, however far the reading has gone.
            QVERIFY(model.rowCache().heldRows() <= held);
        }
        QCOMPARE(model.value(count - 1, QStringLiteral("owner")).toString(), QStringLiteral("Kompresor"));
    }
    QList<qint64> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    // With no equal neighbours after sorting, 3000 numbers from 1 to 3000 mean every device
    // appears exactly once.
    QVERIFY(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
    QCOMPARE(sorted.first(), 1);
    QCOMPARE(sorted.last(), count);
    // Row 0 is read again after its page was dropped and gives the same device.
    QCOMPARE(model.deviceNumber(0), listed.first()); // back at the top

    // A device far down is found by asking the engine, without reading the pages before it.
    model.refresh();
    // refresh goes back to offering only the first chunk.
    QCOMPARE(model.rowCount(), model.chunkSize());
    {
        const int readsBefore = model.rowCache().pageReads();
        QCOMPARE(model.rowOfDevice(listed.at(count - 2)), count - 2);
        // Device 2999 of the list is found with one page read, its own, not the pages before it.
        QCOMPARE(model.rowCache().pageReads(), readsBefore + 1); // the device's own page only
        QVERIFY(model.rowCount() > count - 2);
        QCOMPARE(model.deviceNumber(count - 2), listed.at(count - 2));
        // An unknown device gives −1.
        QCOMPARE(model.rowOfDevice(999999), -1);
    }

    // A title click keeps the filter's literal as written, so its rows stay listed.
    model.setStatement(model.sortedStatement(model.fieldIndex("devicename")));
    // On failure the message shows the sorted statement.
    QVERIFY2(model.statement().sql.contains(QLatin1String("owner='Kompresor'")), qPrintable(model.statement().sql));
    QCOMPARE(model.totalCount(), count);
}

void TestDeviceList::firstChunkReadOnce()
{
    DeviceDb d;
    const int count = 700;
    d.db.beginTransaction();
    for (int i = 0; i < count; ++i)
        d.addDevice({{"devicename", QStringLiteral("d%1").arg(i % 7)}});
    d.db.commit();

    DeviceListModel model(d.db, d.lexicon);
    model.setStatement(QStringLiteral("select * from devices"));
    // A title click: the rows first offered (what fitting the columns reads) come from the
    // one limited run that opened the list, not from sorting the whole statement again.
    model.setStatement(model.sortedStatement(model.fieldIndex("devicename")));
    // More rows than a page are offered, yet no page was read: they come from the limited run that
    // opened the list.
    QVERIFY(model.rowCount() > model.rowCache().pageSize());
    for (int r = 0; r < model.rowCount(); ++r)
        QVERIFY(model.deviceNumber(r) > 0);
    QCOMPARE(model.rowCache().pageReads(), 0);

    // Read on to the end (the pages already shown are read again from the one run): names
    // in order, every device exactly once, also where the first chunk ends.
    const QList<qint64> listed = numbersOf(model);
    QCOMPARE(listed.size(), count);
    QString previous;
    for (int r = 0; r < count; ++r) {
        const QString name = model.value(r, QStringLiteral("devicename")).toString();
        // On failure the message shows the row where the order broke.
        QVERIFY2(name >= previous, qPrintable(QString::number(r)));
        previous = name;
    }
    QList<qint64> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    QVERIFY(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
    QCOMPARE(sorted.first(), 1);
    QCOMPARE(sorted.last(), count);
}

void TestDeviceList::statementsReadWhole()
{
    DeviceDb d;
    d.addDevice({{"devicename", "a"}});
    DeviceListModel model(d.db, d.lexicon);

    // A statement that cannot stand inside another is run as it stands.
    model.setStatement(QStringLiteral("pragma table_info(devices)"));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.totalCount(), 31);
    QCOMPARE(model.value(0, QStringLiteral("name")).toString(), QStringLiteral("devicenumber"));
    // rowOfDevice looks in the first column, here cid, which counts from 0, so 5 is at row 5.
    QCOMPARE(model.rowOfDevice(5), 5); // the first column is "cid"

    // A list only reads: a command given as a list is refused and changes nothing.
    QVERIFY_THROWS_EXCEPTION(DbError, model.setStatement(QStringLiteral("insert into devices(devicename) values ('once')")));
    SqlQuery q(d.db);
    q.setSql(QStringLiteral("select count(*) from devices where devicename='once'"));
    q.open();
    // The refused insert added no row.
    QCOMPARE(q.value(0).toInt(), 0);

    // A closing comment or ";" does not keep a select from being read in pages.
    for (const char *sql : {"select * from devices order by devicenumber desc -- newest first",
                            "select * from devices order by devicenumber desc ;\r\n"}) {
        model.setStatement(QString::fromUtf8(sql));
        QCOMPARE(model.totalCount(), 1);
        QCOMPARE(model.value(0, QStringLiteral("devicename")).toString(), QStringLiteral("a"));
        // Both statements are read in pages; one page holds the single device.
        QCOMPARE(model.rowCache().heldPages(), 1);
    }
}

void TestDeviceList::csvQuotingAndHiddenColumns()
{
    DeviceDb d;
    d.addDevice({{"devicename", "Vrtačka; \"Bosch\""}, {"note", "a & b"}});
    d.addDevice({{"devicename", "Pila"}});
    SqlQuery q(d.db);
    q.setSql(QStringLiteral("select * from devices order by devicenumber"));
    q.open();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Each column gives a field name and the title written in the header.
    const QList<CsvExport::Column> columns{{"devicename", "název"}, {"owner", "vlastník"}};
    CsvExport::write(q, columns, ValueText(), buffer);
    // Text values are quoted with inner quotes doubled; every data field ends with a semicolon, so
    // rows end in ; before CRLF while the header does not, and an empty owner leaves nothing
    // between them; note is not exported as it is not listed.
    QCOMPARE(buffer.data(), QByteArray("\xEF\xBB\xBF") + QStringLiteral("název;vlastník\r\n\"Vrtačka; \"\"Bosch\"\"\";;\r\n\"Pila\";;\r\n").toUtf8());

    // The layout decides: a hidden column is absent, a moved one follows the display order.
    GridLayout layout;
    // Each layout entry gives a field name, a width and whether it is shown.
    layout.columns = {{"devicename", 100, true}, {"devicenumber", 80, true}, {"devicetype", 80, false}};
    const QStringList shown = GridLayout::visibleFields(deviceFields(d.db), layout, DeviceColumns::catalogue());
    // Fields not in the layout follow those that are, in catalogue order, hence invnumber third.
    QCOMPARE(shown.mid(0, 3), QStringList({"devicename", "devicenumber", "invnumber"}));
    QVERIFY(!shown.contains("devicetype"));
    QVERIFY(!shown.contains("externallink"));
    QVERIFY(!shown.contains("tariff")); // hidden by default
    // With no saved layout the catalogue's defaults show 19 columns.
    QCOMPARE(GridLayout::visibleFields(deviceFields(d.db), std::nullopt, DeviceColumns::catalogue()).size(), 19);
}

void TestDeviceList::xmlAllColumnsEscaped()
{
    DeviceDb d;
    d.addDevice({{"devicename", "Vrtačka"}, {"note", "a & b <c>"}, {"price", 1234.5},
                 {"nextdate", QDateTime(QDate(2026, 3, 1), QTime(0, 0))}});
    SqlQuery q(d.db);
    q.setSql(QStringLiteral("select * from devices"));
    q.open();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(XmlExport::write(q, ValueText(), buffer));
    const QString xml = QString::fromUtf8(buffer.data());
    // After the declaration and the root, each device lists its columns in table order, each on
    // its own CRLF line.
    QVERIFY(xml.startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<rarizaderoz>\r\n<device>\r\n"
                                         "<devicenumber>1</devicenumber>\r\n<active>True</active>\r\n")));
    QVERIFY(xml.endsWith(QLatin1String("</device>\r\n</rarizaderoz>\r\n")));
    QVERIFY(xml.contains(QLatin1String("<note>a &amp; b &lt;c&gt;</note>\r\n")));
    // Numbers use the Czech decimal comma.
    QVERIFY(xml.contains(QLatin1String("<price>1234,5</price>\r\n")));
    // A date at midnight is written without a time; one with a time, as in commandMatchesGrid,
    // keeps it.
    QVERIFY(xml.contains(QLatin1String("<nextdate>01.03.2026</nextdate>\r\n")));
    QVERIFY(xml.contains(QLatin1String("<tariff>0</tariff>\r\n<internalnote></internalnote>\r\n")));
    QVERIFY(xml.contains(QLatin1String("<externallink></externallink>\r\n")));
    // Five lines outside the columns (declaration, root open and close, device open and close)
    // plus one per column, all ending in CRLF.
    QCOMPARE(xml.count(QLatin1String("\r\n")), 5 + 31);
    // The count of line feeds equals the count of CRLF pairs, so no bare line feed was written.
    QCOMPARE(xml.count(u'\n'), 5 + 31);
    // Reading the output through to the end shows it is well-formed.
    QXmlStreamReader reader(buffer.data());
    while (!reader.atEnd())
        reader.readNext();
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
}

void TestDeviceList::xmlEmptyFilterWritesNothing()
{
    DeviceDb d;
    SqlQuery q(d.db);
    q.setSql(QStringLiteral("select * from devices"));
    q.open();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // With no rows, write returns false and writes nothing at all.
    QVERIFY(!XmlExport::write(q, ValueText(), buffer));
    QVERIFY(buffer.data().isEmpty());
}

void TestDeviceList::failedWriteKeepsOldFile()
{
    DeviceDb d;
    const QString path = d.temp.path("out.csv");
    QVERIFY(writeFileWhole(path, [](QIODevice &f) { f.write("old"); }));
    SqlQuery q(d.db);
    q.setSql(QStringLiteral("select * from nosuchtable"));
    // The second write fails after writing part of its content; the old file must stay as it was.
    QVERIFY_THROWS_EXCEPTION(DbError, writeFileWhole(path, [&](QIODevice &f) {
                                 f.write("partial");
                                 q.open();
                             }));
    QCOMPARE(readAll(path), QByteArray("old"));
}

void TestDeviceList::commandMatchesGrid()
{
    DeviceDb d;
    d.addDevice({{"devicename", "Vrtačka; \"Bosch\""}, {"price", 10.25}, {"nextdate", QDateTime(QDate(2026, 3, 1), QTime(8, 30))}});
    d.addDevice({{"devicename", "Pila"}, {"active", false}});
    QFile filters(d.home.settingsFolder() + "filtryzarcs.txt");
    QVERIFY(filters.open(QIODevice::WriteOnly));
    // Each filter line holds a name and a statement, each followed by a semicolon.
    filters.write("\xEF\xBB\xBFvše;select * from devices order by devicenumber;\r\naktivní;select * from devices where active=1;\r\n");
    filters.close();
    GridLayout layout;
    // devicenumber is hidden, so the export has name and price only.
    layout.columns = {{"devicename", 100, true}, {"price", 80, true}, {"devicenumber", 60, false}};
    // The layout is saved where both the window and the command read it.
    QVERIFY(GridLayoutStore(GridLayoutStore::defaultPath(d.home.folder()), DeviceListExport::layoutSection(),
                            DeviceListExport::gridName()).save(layout));

    // What the window writes: its list's statement, the grid's visible columns.
    DeviceListModel model(d.db, d.lexicon);
    model.setStatement(QStringLiteral("select * from devices order by devicenumber"));
    SqlQuery listQuery(d.db);
    model.statement().applyTo(listQuery);
    listQuery.open();
    QBuffer window;
    window.open(QIODevice::WriteOnly);
    // The same steps the window takes: the list's statement, the visible fields from the saved
    // layout, their titles and the model's value text.
    CsvExport::write(listQuery,
                     DeviceListExport::csvColumns(
                         GridLayout::visibleFields(model.fieldNames(),
                                                   GridLayoutStore(GridLayoutStore::defaultPath(d.home.folder()),
                                                                   DeviceListExport::layoutSection(),
                                                                   DeviceListExport::gridName())
                                                       .load(),
                                                   DeviceColumns::catalogue()),
                         d.lexicon),
                     model.valueText(), window);
    QVERIFY(window.data().startsWith("\xEF\xBB\xBFnázev;cena;"));
    // A price is quoted like text and has the Czech decimal comma.
    QVERIFY(window.data().contains("\"Vrtačka; \"\"Bosch\"\"\";\"10,25\";"));

    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    const QString csv = d.temp.path("devices.csv");
    // --filter picks the statement by name from the filter file; the bytes written equal the
    // window's.
    QCOMPARE(runExportCommand(d.home, {"--csv", csv, "--filter", "vše"}, out, err), 0);
    QCOMPARE(readAll(csv), window.data());

    const QString xml = d.temp.path("devices.xml");
    // --sql runs the given statement, which keeps only the active device.
    QCOMPARE(runExportCommand(d.home, {"--xml", xml, "--sql", "select * from devices where active=1"}, out, err), 0);
    const QByteArray xmlBytes = readAll(xml);
    QCOMPARE(xmlBytes.count("<device>"), 1);
    QVERIFY(xmlBytes.contains("<nextdate>01.03.2026 8:30:00</nextdate>"));
}

void TestDeviceList::commandErrors()
{
    DeviceDb d;
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // Wrong arguments return 2: a missing path, both --csv and --xml, both --filter and --sql.
    QCOMPARE(runExportCommand(d.home, {"--csv"}, out, err), 2);
    QCOMPARE(runExportCommand(d.home, {"--csv", "a", "--xml", "b"}, out, err), 2);
    QCOMPARE(runExportCommand(d.home, {"--csv", "a", "--filter", "x", "--sql", "y"}, out, err), 2);
    // Errors at run time return 1: an unknown filter, an empty list and a failing statement.
    QCOMPARE(runExportCommand(d.home, {"--csv", d.temp.path("a.csv"), "--filter", "nosuch"}, out, err), 1);
    const QString xml = d.temp.path("empty.xml");
    errText.clear();
    QCOMPARE(runExportCommand(d.home, {"--xml", xml}, out, err), 1);
    // The stream is flushed so its buffered text is in errText before it is checked.
    err.flush();
    QVERIFY(errText.contains(d.lexicon(111)));
    // An empty list writes no file.
    QVERIFY(!QFile::exists(xml));
    QCOMPARE(runExportCommand(d.home, {"--csv", d.temp.path("bad.csv"), "--sql", "select * from nosuchtable"}, out, err), 1);
    QVERIFY(!QFile::exists(d.temp.path("bad.csv")));
}

void TestDeviceList::shippedFilters_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("cs") << "cs";
    QTest::newRow("en") << "en";
}

void TestDeviceList::shippedFilters()
{
    QFETCH(QString, language);
    DeviceDb d;
    const auto at = [](int y, int m, int day) { return QDateTime(QDate(y, m, day), QTime(0, 0)); };
    // Devices: a is due far ahead, b has only placeholders, c is inactive, dd is decommissioned, e
    // was due long ago, f is due today at noon.
    const qint64 a = d.addDevice({{"nextdate", at(2099, 1, 1)}});
    const qint64 b = d.addDevice({});
    const qint64 c = d.addDevice({{"active", false}, {"nextdate", at(2099, 1, 1)}});
    const qint64 dd = d.addDevice({{"decommission", at(2020, 1, 1)}, {"nextdate", DayScale::placeholderDay()}});
    const qint64 e = d.addDevice({{"nextdate", at(2000, 1, 1)}});
    const qint64 f = d.addDevice({{"nextdate", QDateTime(QDate::currentDate(), QTime(12, 0))}});
    // Each language has its own filter file.
    const FilterFile file(FilterFile::devicePath(d.home.settingsFolder(), language));
    const QList<FilterFile::Entry> entries = file.entries();
    QCOMPARE(entries.size(), 7);
    // The startup default is the first entry.
    QCOMPARE(file.startupDefault(), entries.at(0).statement);
    QCOMPARE(file.restoredDefault(), FilterFile::restoreFallbackStatement());
    QList<QList<qint64>> lists;
    for (const FilterFile::Entry &entry : entries) {
        DeviceListModel model(d.db, d.lexicon);
        model.setStatement(entry.statement);
        lists << numbersOf(model);
    }
    QCOMPARE(lists.at(0), QList<qint64>({e, f, a}));
    QCOMPARE(lists.at(1), QList<qint64>({f}));
    QVERIFY(lists.at(2).contains(e) && !lists.at(2).contains(a));
    QCOMPARE(lists.at(3), QList<qint64>({dd, b}));
    QCOMPARE(lists.at(4), QList<qint64>({c}));
    QCOMPARE(lists.at(5), QList<qint64>({dd}));
    // The last filter lists all six devices.
    QCOMPARE(lists.at(6).size(), 6);
}

// The tests create no windows, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestDeviceList)
#include "tst_devicelist.moc"
