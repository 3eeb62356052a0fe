/*
 * Drives DeviceGrid, the window side of the device list, on a real embedded database, checking
 * sorting, search, position keeping, the saved column layout, exports, the column chooser, row
 * colours and the deferred count. Each test builds a GridFixture, adds devices and hands the
 * fixture's AppContext to a new grid, then sets a statement before asking the grid anything. No
 * dialog opens: the scripted prompter is told beforehand which input, file name or message to
 * expect. The count tests use QSignalSpy on the model's totalCountKnown and the grid's text
 * signals to see that a count reaches the view only after the first painted rows, and only for the
 * list actually shown.
 */
#include "devicedb.h"

#include "base/appcontext.h"
#include "base/languageengine.h"
#include "base/settingsmodel.h"
#include "devices/devicelistmodel.h"
#include "devices/devicestore.h"
#include "base/ui/columnchooser.h"
#include "devices/ui/devicegrid.h"
#include "devices/ui/duecolourdelegate.h"
#include "support/fakeshell.h"

#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QSignalSpy>
#include <QtTest>

// The window-side pieces of the device list on a real embedded database.
struct GridFixture : DeviceDb
{
    FakeShell shell;
    LanguageEngine languages{home.languageFolder(), lexicon};
    SettingsModel settings;
    SessionState globals;
    // Members are built in declaration order, so shell, languages, settings and globals already
    // exist when context takes them; placing context above them would hand it unbuilt objects.
    AppContext context{home, prompter, shell, lexicon, languages, settings, db, globals};
};

class TestDeviceGrid : public QObject
{
    Q_OBJECT

private slots:
    // Every test except sortFollowsTheProgramsLanguage runs with Czech as the default locale,
    // which the expected collation name, header titles, status texts and number formats depend on.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic)); }
    void sortSearchAndPosition();
    void layoutIsKeptAndExportsFollowIt();
    void chooserRefusesNoColumns();
    void rowsArePaintedInTheirColour();
    void sortFollowsTheProgramsLanguage();
    void firstScreenComesBeforeTheCount();
    void changeBeforeTheCountShowsTheRightCount_data();
    void changeBeforeTheCountShowsTheRightCount();
};

namespace {
// Device names repeat every seven devices (d0 to d6), so sorting by name meets long runs of equal
// values. On a fresh database the numbers run from 1 to count, which is why the descending lists
// below start at device 300.
void addDevices(DeviceDb &d, int count)
{
    // The inserts are committed together in one transaction rather than each on its own.
    d.db.beginTransaction();
    for (int i = 0; i < count; ++i)
        d.addDevice({{"devicename", QStringLiteral("d%1").arg(i % 7)}});
    d.db.commit();
}

// Notes whether the list had been counted when its view was first painted with rows.
class FirstPaintWatch : public QObject
{
public:
    // Watches the viewport, where the rows are painted; the watch holds only a reference, so the
    // grid must outlive it.
    explicit FirstPaintWatch(DeviceGrid &grid) : m_grid(grid) { grid.viewport()->installEventFilter(this); }
    bool painted = false;
    bool countedThen = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the first paint that finds rows is noted: paints of an empty viewport are ignored,
        // and later paints leave both flags as they are.
        if (event->type() == QEvent::Paint && !painted && m_grid.listModel().rowCount() > 0) {
            painted = true;
            countedThen = m_grid.listModel().knownCount().has_value();
        }
        // The event is passed on, so painting still happens.
        return QObject::eventFilter(watched, event);
    }

private:
    DeviceGrid &m_grid;
};

// Collects the first argument of each emission, so {300} means exactly one count was announced and
// it was 300.
QList<int> countsOf(const QSignalSpy &spy)
{
    QList<int> counts;
    for (const QList<QVariant> &arguments : spy)
        counts << arguments.first().toInt();
    return counts;
}
} // namespace

void TestDeviceGrid::sortFollowsTheProgramsLanguage()
{
    // The desktop speaks no language, the program speaks Czech: Czech alphabet.
    QLocale::setDefault(QLocale::c());
    // The fixture and grid are made while the default locale is C, so a Czech order can only come
    // from the program's own language.
    GridFixture f;
    f.addDevice({{"devicename", "Vrtačka"}});
    f.addDevice({{"devicename", "chladnička"}});
    f.addDevice({{"devicename", "Čerpadlo"}});
    f.addDevice({{"devicename", "hoblík"}});
    f.addDevice({{"devicename", "anténa"}});
    DeviceGrid grid(f.context);
    QVERIFY(grid.setStatement(QStringLiteral("select * from devices")));
    // sortByColumn takes the model's column index; the first click on a column sorts ascending.
    grid.sortByColumn(grid.listModel().fieldIndex("devicename"));
    QStringList names;
    for (int row = 0; row < grid.listModel().rowCount(); ++row)
        names << grid.listModel().value(row, QStringLiteral("devicename")).toString();
    // Czech is restored before the comparison, so a failing QCOMPARE, which returns at once, still
    // leaves the following tests on Czech.
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    // In the Czech alphabet Č comes after C and ch after h, so Čerpadlo precedes hoblík,
    // chladnička follows hoblík, and with case ignored Vrtačka is last.
    QCOMPARE(names, QStringList({"anténa", "Čerpadlo", "hoblík", "chladnička", "Vrtačka"}));
}

void TestDeviceGrid::sortSearchAndPosition()
{
    GridFixture f;
    f.addDevice({{"devicename", "B"}});
    const qint64 two = f.addDevice({{"devicename", "A"}, {"owner", "O'Brien"}});
    f.addDevice({{"devicename", "C"}});
    DeviceGrid grid(f.context);
    QVERIFY(grid.setStatement(QStringLiteral("select * from devices order by devicenumber DESC")));
    // Devices get numbers 1, 2 and 3 in insertion order; ordered by number descending, the first
    // row, device 3, is current.
    QCOMPARE(grid.currentDeviceNumber(), 3);

    grid.sortByColumn(grid.listModel().fieldIndex("devicename"));
    // Text sorts by the alphabet of the locale's language.
    QCOMPARE(grid.statement().sql, QStringLiteral("select * from devices order by devicename collate kx_cs_CZ asc"));
    // Ascending by name the rows are A (2), B (1), C (3), and the current device is two, the new
    // first row.
    QCOMPARE(grid.currentDeviceNumber(), two);
    // A second click on the same column turns the order to descending.
    grid.sortByColumn(grid.listModel().fieldIndex("devicename"));
    QVERIFY(grid.statement().sql.endsWith(QLatin1String("devicename collate kx_cs_CZ desc")));

    QVERIFY(grid.selectDevice(two));
    QVERIFY(grid.refreshKeepingPosition());
    QCOMPARE(grid.currentDeviceNumber(), two);
    // Device 2 is no longer in the list, so the position falls back to the first row; with no
    // order given that is device 1.
    QVERIFY(grid.setStatementKeepingPosition(QStringLiteral("select * from devices where devicenumber<>2")));
    QCOMPARE(grid.currentDeviceNumber(), 1); // gone: the first row

    // The search text comes from the scripted prompter; lower-case o'brien still finds O'Brien,
    // and the apostrophe is matched rather than closing the SQL string.
    f.prompter.expectInput(QStringLiteral("o'brien"));
    grid.searchAllColumns();
    QCOMPARE(grid.listModel().rowCount(), 1);
    QCOMPARE(grid.currentDeviceNumber(), two);

    QSignalSpy status(&grid, &DeviceGrid::statusTextChanged);
    grid.updateStatus();
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("příští servis za : - dní ...dvojklikem otevřete detail"));

    // A rejected statement shows the engine's error and leaves the list empty.
    f.prompter.expectMessage();
    // setStatement returns false; the prompter gets an error message, not an exception.
    QVERIFY(!grid.setStatement(QStringLiteral("select * from nosuchtable")));
    QCOMPARE(grid.listModel().rowCount(), 0);
    QCOMPARE(f.prompter.messages().last().kind, Prompter::Kind::Error);
}

void TestDeviceGrid::layoutIsKeptAndExportsFollowIt()
{
    GridFixture f;
    f.addDevice({{"devicename", "Pila"}, {"devicetype", "ruční"}, {"externallink", "http://x"}});
    {
        DeviceGrid grid(f.context);
        grid.setStatement(QStringLiteral("select * from devices"));
        QCOMPARE(grid.visibleFields().mid(0, 3), QStringList({"devicenumber", "devicename", "devicetype"}));
        QVERIFY(!grid.visibleFields().contains("externallink"));
        QHeaderView *header = grid.horizontalHeader();
        // moveSection works on visual indexes, so the logical index from fieldIndex is converted
        // first; visual position 0 puts devicename ahead of devicenumber.
        header->moveSection(header->visualIndex(grid.listModel().fieldIndex("devicename")), 0);
        header->setSectionHidden(grid.listModel().fieldIndex("devicetype"), true);
        // QTRY_VERIFY spins the event loop until the file exists or the timeout passes.
        QTRY_VERIFY(QFile::exists(f.temp.path("grids.ini"))); // the move is saved at once
        header->resizeSection(grid.listModel().fieldIndex("devicename"), 150);
    } // the resize is written when the grid goes
    DeviceGrid grid(f.context);
    grid.setStatement(QStringLiteral("select * from devices"));
    const QStringList shown = grid.visibleFields();
    // The second grid reads the saved layout: the moved name first, the width of 150 kept, the
    // type still hidden.
    QCOMPARE(shown.mid(0, 2), QStringList({"devicename", "devicenumber"}));
    QCOMPARE(grid.horizontalHeader()->sectionSize(grid.listModel().fieldIndex("devicename")), 150);
    QVERIFY(!shown.contains("devicetype"));

    // The prompter answers with a path without an extension; the CSV export adds .csv, hence
    // list.csv below.
    const QString csv = f.temp.path("list");
    f.prompter.expectSaveFile(csv);
    grid.exportCsv();
    QFile csvFile(csv + ".csv");
    QVERIFY(csvFile.open(QIODevice::ReadOnly));
    const QByteArray csvBytes = csvFile.readAll();
    // The CSV header holds the Czech titles of the visible columns in their display order,
    // separated by semicolons; the hidden devicetype and the default-hidden externallink are left
    // out.
    QVERIFY(csvBytes.startsWith("\xEF\xBB\xBFnázev;číslo zařízení;"));
    QVERIFY(!csvBytes.contains("ruční"));
    QVERIFY(!csvBytes.contains("http://x"));

    const QString xml = f.temp.path("list.xml");
    f.prompter.expectSaveFile(xml);
    grid.exportXml();
    QFile xmlFile(xml);
    QVERIFY(xmlFile.open(QIODevice::ReadOnly));
    const QByteArray xmlBytes = xmlFile.readAll();
    // Unlike the CSV, the XML writes every column, including those the layout hides.
    QVERIFY(xmlBytes.contains("<devicetype>ruční</devicetype>"));
    QVERIFY(xmlBytes.contains("<externallink>http://x</externallink>"));

    // An empty list: message 111 in the status bar, no dialog.
    grid.setStatement(QStringLiteral("select * from devices where 1=0"));
    QSignalSpy status(&grid, &DeviceGrid::statusTextChanged);
    grid.exportXml();
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.at(0).at(0).toString(), f.lexicon(111));
    QVERIFY(f.prompter.scriptDone());

    grid.setDefaultWidths();
    // setDefaultWidths sets the first section back to 80.
    QCOMPARE(grid.horizontalHeader()->sectionSize(0), 80);
}

void TestDeviceGrid::chooserRefusesNoColumns()
{
    GridFixture f;
    f.addDevice({{"devicename", "Pila"}});
    DeviceGrid grid(f.context);
    grid.setStatement(QStringLiteral("select * from devices"));
    grid.chooseColumns();
    // The chooser is created as a child of the grid, so findChild reaches it without a dialog
    // loop.
    auto *chooser = grid.findChild<ColumnChooser *>();
    QVERIFY(chooser);
    QCOMPARE(chooser->windowTitle(), QStringLiteral("Select columns"));
    QListWidget *list = chooser->list();
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Unchecked);
    f.prompter.expectMessage();
    // With every column unchecked, accept shows the message and leaves the chooser open.
    chooser->accept();
    QCOMPARE(f.prompter.messages().last().text, QStringLiteral("At least one column must be visible!"));
    QVERIFY(chooser->isVisible());
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString() == QLatin1String("devicename"))
            list->item(i)->setCheckState(Qt::Checked);
    chooser->accept();
    QCOMPARE(grid.visibleFields(), QStringList({"devicename"}));
}

void TestDeviceGrid::rowsArePaintedInTheirColour()
{
    GridFixture f;
    f.addDevice({{"devicename", "active, no cycle"}});
    // The second device is inactive; its row should take the inactive colour.
    f.addDevice({{"devicename", "inactive"}, {"active", false}});
    DeviceGrid grid(f.context);
    grid.resize(800, 200);
    grid.setStatement(QStringLiteral("select * from devices order by devicenumber"));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QImage image = grid.viewport()->grab().toImage();
    // The cell is taken from row 1, the inactive device in number order.
    const QRect inactiveCell = grid.visualRect(grid.listModel().index(1, grid.listModel().fieldIndex("evidencedate")));
    // The expected colour is the settings entry zdeaktivovanes in group barvy, turned into a
    // QColor by DueColourDelegate::toColor.
    QCOMPARE(image.pixelColor(inactiveCell.center()), DueColourDelegate::toColor(f.settings.colourValue("barvy", "zdeaktivovanes")));
}

void TestDeviceGrid::firstScreenComesBeforeTheCount()
{
    GridFixture f;
    addDevices(f, 300);
    DeviceGrid grid(f.context);
    grid.resize(800, 300);
    DeviceListModel &model = grid.listModel();
    // The spies and the watch are in place before setStatement, so no count announcement and no
    // first paint is missed.
    QSignalSpy counts(&model, &DeviceListModel::totalCountKnown);
    QSignalSpy texts(&grid, &DeviceGrid::countTextChanged);
    FirstPaintWatch watch(grid);
    QVERIFY(grid.setStatement(QStringLiteral("select * from devices order by devicenumber desc")));
    // The first chunk is there and current; the count is not yet made.
    QCOMPARE(model.rowCount(), model.chunkSize());
    QCOMPARE(grid.currentDeviceNumber(), 300);
    QVERIFY(model.isCountPending());
    QVERIFY(grid.countText().isEmpty());

    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QTRY_VERIFY(watch.painted);
    // At the first paint with rows the count was still unknown, so the first screen came before
    // it.
    QVERIFY(!watch.countedThen);
    QTRY_VERIFY(!model.isCountPending());
    // The count arrives later from the event loop and is announced once, as 300.
    QCOMPARE(countsOf(counts), QList<int>{300});
    QCOMPARE(texts.last().first().toString(), QStringLiteral("zařízení v seznamu: 300"));
    // A known count adds no rows; rows still come only through fetching.
    QCOMPARE(model.rowCount(), model.chunkSize()); // the count offers no rows by itself

    // Scrolled down, the view is offered the rest, and no row past the end.
    for (int i = 0; i < 5 && model.canFetchMore(QModelIndex()); ++i) {
        grid.scrollToBottom();
        QCoreApplication::processEvents();
    }
    QCOMPARE(model.rowCount(), 300);
    // Ordered by number descending, the last of the 300 rows is device 1.
    QCOMPARE(model.deviceNumber(299), 1);
}

void TestDeviceGrid::changeBeforeTheCountShowsTheRightCount_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("expected");
    // Expected counts: numbers above 20 leave 280 of 300; a new sort keeps 300; deleting device 7
    // leaves 299; the new database gets 270 devices of its own.
    QTest::newRow("another filter") << "filter" << 280;
    QTest::newRow("title click") << "sort" << 300;
    QTest::newRow("a device deleted, the list refreshed") << "delete" << 299;
    QTest::newRow("another database") << "database" << 270;
}

void TestDeviceGrid::changeBeforeTheCountShowsTheRightCount()
{
    QFETCH(QString, change);
    QFETCH(int, expected);
    GridFixture f;
    addDevices(f, 300);
    DeviceGrid grid(f.context);
    grid.resize(800, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    DeviceListModel &model = grid.listModel();
    QVERIFY(grid.setStatement(QStringLiteral("select * from devices order by devicenumber desc")));
    QSignalSpy counts(&model, &DeviceListModel::totalCountKnown);
    // Painting does not count: the count waits for a later event-loop step, so the change below
    // happens while it is pending.
    grid.viewport()->grab(); // painted: the count waits for its own step
    QVERIFY(model.isCountPending());

    if (change == QLatin1String("filter")) {
        QVERIFY(grid.setStatement(QStringLiteral("select * from devices where devicenumber > 20 order by devicenumber desc")));
    } else if (change == QLatin1String("sort")) {
        grid.sortByColumn(model.fieldIndex("devicename"));
    } else if (change == QLatin1String("delete")) {
        SqlQuery q(f.db);
        q.setSql(QStringLiteral("delete from devices where devicenumber = 7"));
        q.execute();
        // The list learns of the deletion only through announceChanged, which refreshes it.
        DeviceStore::of(f.db).announceChanged({7});
    } else {
        // The connection moves to a new database, which gets devices of its own before the
        // list reads again.
        DatabaseBootstrap bootstrap(f.home, f.db, f.prompter, f.lexicon);
        QVERIFY(bootstrap.createFilledDatabase(QStringLiteral("druha")));
        // Moving to another database ends the pending count of the old list at once.
        QVERIFY(!model.isCountPending());
        // The new database gets devices numbered from 1 again, as many as the expected count.
        addDevices(f, expected);
    }
    QTRY_VERIFY(model.knownCount().has_value());
    QCOMPARE(*model.knownCount(), expected);
    // No count of the list as it was ever reached the view.
    QCOMPARE(countsOf(counts), QList<int>{expected});
    // The number in the text is formatted by the default locale, so it matches a Czech-formatted
    // expected value.
    QCOMPARE(grid.countText(), QStringLiteral("zařízení v seznamu: %1").arg(QLocale().toString(expected)));
    // None of the changes showed the user a message.
    QVERIFY(f.prompter.shown().isEmpty());
}

// QTEST_MAIN with widgets in use makes a QApplication, which the grid windows need.
QTEST_MAIN(TestDeviceGrid)
#include "tst_devicegrid.moc"
