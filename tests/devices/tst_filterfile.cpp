/*
 * Checks how a file of "caption;statement" lines, some ending in ";default", is read: which
 * statement is the default at start-up and which on restore, how a byte-order mark, blank lines
 * and both line ends are taken, that a chosen entry reads its line from disk again, and what a
 * missing file gives.
 */
#include "devices/filterfile.h"
#include "support/testhome.h"

#include <QFile>
#include <QtTest>

class TestFilterFile : public QObject
{
    Q_OBJECT

private slots:
    void defaults_data();
    void defaults();
    void encodingsAndLineEnds_data();
    void encodingsAndLineEnds();
    void chosenEntryRereadsItsLine();
    void missingFile();
};

namespace {
void writeBytes(const QString &path, const QByteArray &bytes)
{
    // The QFile closes when it leaves scope, so the bytes are on disk before FilterFile opens the
    // path.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
// Expected at start-up when no line is marked or the file is missing; fallback is the restored
// statement in the same cases.
const QString initial = QStringLiteral("select * from devices order by devicenumber DESC");
const QString fallback =
    QStringLiteral("select * from devices where active=1 and nextdate>defaultdate order by nextdate,devicenumber ASC");
} // namespace

void TestFilterFile::defaults_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("startup");
    QTest::addColumn<QString>("restored");

    QTest::newRow("default line third of five")
        << "a;select 1;\r\nb;select 2\r\nc;select 3;default\r\nd;select 4\r\ne;select 5\r\n"
        << "select 3" << "select 3";
    // The statement keeps its trailing space, and ";xdefault" is expected to count at start-up
    // only.
    QTest::newRow("marked without ;default: start-up only")
        << "a;select 1\r\nc;select 3 ;xdefault\r\nd;select 4\r\n" << "select 3 " << fallback;
    QTest::newRow("word default inside the caption only counts at start-up")
        << "default view;select 7\r\nb;select 8\r\n" << "select 7" << fallback;
    // Start-up takes the later marked line (select 2), restore the earlier one (select 1).
    QTest::newRow("two default lines: start-up later, restore earlier")
        << "a;select 1;default\r\nb;select 2;default\r\n" << "select 2" << "select 1";
    // Line b holds defaultdate, yet line a stays the default at both times.
    QTest::newRow("defaultdate in a later statement is no mark")
        << "a;select 1 where nextdate>defaultdate;default\r\nb;select 2 where decommission>defaultdate\r\n"
        << "select 1 where nextdate>defaultdate" << "select 1 where nextdate>defaultdate";
    QTest::newRow("no default line") << "a;select 1\r\nb;select 2\r\n" << initial << fallback;
    // The second line has no separator and so no statement; it must not displace select 1.
    QTest::newRow("marked line without statement keeps the previous default")
        << "a;select 1;default\r\ndefault\r\n" << "select 1" << "select 1";
}

void TestFilterFile::defaults()
{
    QFETCH(QString, text);
    QFETCH(QString, startup);
    QFETCH(QString, restored);
    TestHome home;
    const QString path = FilterFile::devicePath(home.folder(), QStringLiteral("cs"));
    // The language code goes into the file name: "cs" gives filtryzarcs.txt.
    QVERIFY(path.endsWith(QLatin1String("/filtryzarcs.txt")));
    writeBytes(path, text.toUtf8());
    const FilterFile file(path);
    QCOMPARE(file.startupDefault(), startup);
    QCOMPARE(file.restoredDefault(), restored);
}

void TestFilterFile::encodingsAndLineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray body = "Vše;select * from devices;default\r\n\r\nPo termínu;select 2\r\n";
    QTest::newRow("BOM, CR LF") << QByteArray("\xEF\xBB\xBF" + body);
    QTest::newRow("no BOM, CR LF") << body;
    // Turning CR LF into LF and chopping the last byte leaves the final line with no line end; it
    // must still be read.
    QTest::newRow("lone LF, no final line end") << QByteArray(body).replace("\r\n", "\n").chopped(1);
}

void TestFilterFile::encodingsAndLineEnds()
{
    QFETCH(QByteArray, bytes);
    TestHome home;
    writeBytes(home.path("f.txt"), bytes);
    const QList<FilterFile::Entry> entries = FilterFile(home.path("f.txt")).entries();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(0).caption, QStringLiteral("Vše"));
    QCOMPARE(entries.at(0).statement, QStringLiteral("select * from devices"));
    // Lines count from 0, and the empty line takes number 1 as an entry without a statement.
    QCOMPARE(entries.at(1).line, 1); // blank lines count
    QVERIFY(!entries.at(1).hasStatement);
    QCOMPARE(entries.at(2).caption, QStringLiteral("Po termínu"));
    QCOMPARE(entries.at(2).statement, QStringLiteral("select 2"));
    QCOMPARE(entries.at(2).line, 2);
}

void TestFilterFile::chosenEntryRereadsItsLine()
{
    TestHome home;
    const QString path = home.path("f.txt");
    writeBytes(path, "a;select 1\r\nb;select 2\r\n");
    const int line = FilterFile(path).entries().at(1).line;
    // The line changes after its number was taken; entryAt must read the file again to see select
    // 22.
    writeBytes(path, "a;select 1\r\nb;select 22\r\n");
    QCOMPARE(FilterFile(path).entryAt(line)->statement, QStringLiteral("select 22"));
    QVERIFY(!FilterFile(path).entryAt(5));
}

void TestFilterFile::missingFile()
{
    const FilterFile file(QStringLiteral("/nonexistent/filtryzarcs.txt"));
    QVERIFY(!file.exists());
    QVERIFY(file.entries().isEmpty());
    QVERIFY(!file.entryAt(0));
    QCOMPARE(file.startupDefault(), initial);
    QCOMPARE(file.restoredDefault(), fallback);
}

QTEST_GUILESS_MAIN(TestFilterFile)
#include "tst_filterfile.moc"
