/*
 * Runs the import command in process and as a separate program, and judges it only by its exit
 * code, the text it writes to its output and error streams, and the device names left in the
 * home's database. Each slot prepares a fresh AppHome inside a TestHome, writes the input as
 * in.csv, runs the command with a column mapping, and reads the result back with deviceNames. The
 * rows expect 2 for a refused command line, 1 for input that is refused or fails strict checks,
 * and 0 for a finished import. The last slot starts the kx binary, kills it with SIGKILL once rows
 * appear, and checks what is left.
 */
#include "app/importcommand.h"
#include "base/apphome.h"
#include "base/lexicon.h"
#include "db/sqlquery.h"
#include "support/devicerows.h"
#include "support/testhome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>

// kx import without a window: the command line, what it prints and returns, and a process
// killed in the middle of an import.
class TestImportCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wrongCommandLines_data();
    void wrongCommandLines();
    void importsAndReports_data();
    void importsAndReports();
    void hostileFiles_data();
    void hostileFiles();
    void killedHalfwayLeavesAPrefix();
};

namespace {
// The exit code, and the whole text the command wrote to each stream.
struct Run
{
    int code;
    QString out;
    QString err;
};

Run run(const AppHome &home, const QStringList &arguments)
{
    QString out;
    QString err;
    QTextStream o(&out);
    QTextStream e(&err);
    // Both streams write into plain strings, so a row can search the output with contains.
    const int code = runImportCommand(home, arguments, o, e);
    return {code, out, err};
}

QString write(const TestHome &home, const QByteArray &bytes)
{
    // Every call writes the same in.csv and replaces what an earlier call wrote.
    const QString path = home.path(QStringLiteral("in.csv"));
    QFile f(path);
    // The QFile closes when the function returns, so the bytes are on disk before the caller uses
    // the path.
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// The device names of a home's database in key order, read on a connection of its own.
QStringList deviceNames(const QString &file, QString *integrity = nullptr)
{
    QStringList names;
    // A missing database gives an empty list, so a row that expects no names passes both when no
    // database was made and when it holds no devices.
    if (!QFile::exists(file))
        return names;
    {
        // db and q live in an inner block so that both are gone before removeDatabase. Qt warns
        // about a connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(file));
        QSqlQuery q(db);
        // The integrity check runs only when the caller asks for it, and only its first row is
        // kept.
        if (integrity && q.exec(QStringLiteral("pragma integrity_check")) && q.next())
            *integrity = q.value(0).toString();
        // killedHalfwayLeavesAPrefix expects this key order to match the order of the file's
        // lines.
        if (q.exec(QStringLiteral("select devicename from devices order by devicenumber")))
            while (q.next())
                names << q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return names;
}
} // namespace

void TestImportCommand::initTestCase()
{
    // Fixes the default locale, so the date and number rows below do not depend on the machine's
    // settings.
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
}

void TestImportCommand::wrongCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    // Each row expects exit code 2 and an error that names the offending word. FILE is replaced by
    // a real path before the run.
    QTest::newRow("unknown target") << QStringList{"machines", "FILE", "--map", "devicename=0"} << "machines";
    QTest::newRow("no mapping") << QStringList{"devices", "FILE"} << "--map";
    QTest::newRow("a field no import fills") << QStringList{"contacts", "FILE", "--map", "pico=0"} << "pico";
    QTest::newRow("the key") << QStringList{"devices", "FILE", "--map", "devicenumber=0"} << "devicenumber";
    QTest::newRow("column not a number") << QStringList{"devices", "FILE", "--map", "devicename=a"} << "devicename=a";
    // The file holds "a;b", which is columns 0 and 1, so column 2 lies beyond its first line.
    QTest::newRow("column beyond the first line") << QStringList{"devices", "FILE", "--map", "devicename=2"} << "2";
    QTest::newRow("start line zero") << QStringList{"devices", "FILE", "--from-line", "0", "--map", "devicename=0"}
                                     << "--from-line";
    // A field mapped twice is refused, whether both mappings come under one --map or under two.
    QTest::newRow("a field mapped twice") << QStringList{"devices", "FILE", "--map", "devicename=0", "devicename=1"}
                                          << "devicename";
    QTest::newRow("a field mapped twice in two options")
        << QStringList{"devices", "FILE", "--map", "note=0", "--map", "note=1"} << "note";
}

void TestImportCommand::wrongCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    TestHome temp;
    AppHome home(temp.folder());
    home.prepare();
    arguments.replaceInStrings(QStringLiteral("FILE"), write(temp, "a;b\n"));
    const Run r = run(home, arguments);
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    // No database may exist afterwards, so every command-line check has to happen before the
    // database is made.
    QVERIFY(!QFile::exists(home.path(QStringLiteral("data/kx1.sqlite"))));
}

void TestImportCommand::importsAndReports_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const Lexicon lexicon;
    QTest::newRow("header skipped, both separators")
        << QByteArray("name,serial\nA,1;x\nB;2\n") << QStringList{"--separator", ",;", "--from-line", "2"} << 0
        << QStringList{"A", "B"} << lexicon.text(202).arg(2) << QString();
    // The mark and the quoted values make the import read quoted fields unasked, so "A;1" stays
    // one name. With --plain in the next row it splits, and cleaning leaves A.
    QTest::newRow("own export read quoted by itself")
        << QByteArray("\xEF\xBB\xBFnázev;sériové\r\n\"A;1\";\"S\";\r\n") << QStringList{"--from-line", "2"} << 0
        << QStringList{"A;1"} << lexicon.text(202).arg(1) << QString();
    QTest::newRow("own export read plain on request")
        << QByteArray("\xEF\xBB\xBFnázev;sériové\r\n\"A;1\";\"S\";\r\n") << QStringList{"--from-line", "2", "--plain"}
        << 0 << QStringList{"A"} << lexicon.text(202).arg(1) << QString();
    // A file that is not UTF-8, with no code page given, ends with code 1 and writes nothing.
    QTest::newRow("not UTF-8") << QByteArray("N\xe1zev;x\n") << QStringList{} << 1 << QStringList{} << QString()
                               << lexicon.text(112);
}

void TestImportCommand::importsAndReports()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(QStringList, names);
    QFETCH(QString, out);
    QFETCH(QString, err);
    TestHome temp;
    AppHome home(temp.folder());
    home.prepare();
    const Run r = run(home, QStringList{"devices", write(temp, bytes)} + options
                                + QStringList{"--map", "devicename=0", "serialnumber=1"});
    QCOMPARE(r.code, code);
    QVERIFY2(r.out.contains(out), qPrintable(r.out));
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
    QCOMPARE(deviceNames(home.path(QStringLiteral("data/kx1.sqlite"))), names);
}

// Files that are not what an import expects: each imports exactly what it holds, or ends with
// an error that names the line or the reason, quickly and with nothing written.
void TestImportCommand::hostileFiles_data()
{
    QTest::addColumn<QByteArray>("bytes"); // written to in.csv; "@path" names a file instead
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const Lexicon lexicon;
    const QString quoteProblem = lexicon.text(208);
    // The mapping is devicename=0 price=1 nextdate=2 tariff=3, so "A;1;;" has an empty date and
    // tariff. An unclosed quote fails with code 1 and writes nothing, while --plain in the next
    // row imports all four lines.
    QTest::newRow("unclosed quote at line 3")
        << QByteArray("A;1;;\nB;2;;\n\"C;3;;\nD;4;;\n") << QStringList{} << 1 << QStringList{} << QString()
        << quoteProblem.arg(3);
    QTest::newRow("unclosed quote read plain on request")
        << QByteArray("A;1;;\nB;2;;\n\"C;3;;\nD;4;;\n") << QStringList{"--plain"} << 0 << QStringList{"A", "B", "C", "D"}
        << lexicon.text(202).arg(4) << QString();
    // Plain reading keeps a quote in the middle of a field as part of the name.
    QTest::newRow("stray quote in an unquoted field")
        << QByteArray("A\"x;1;;\nB;2;;\n") << QStringList{} << 0 << QStringList{"A\"x", "B"} << lexicon.text(202).arg(2)
        << QString();
    QTest::newRow("mark, ;-leading second line, stray quote")
        << QByteArray("\xEF\xBB\xBFn;s;;\r\n;\"1\";;\r\n\"B\"x;\"2\";;\r\n\"C\";\"3\";;\r\n")
        << QStringList{} << 1 << QStringList{} << QString() << quoteProblem.arg(3);
    QTest::newRow("blank lines") << QByteArray("A;1;;\n\n \t\nB;2;;\n\n") << QStringList{} << 0 << QStringList{"A", "B"}
                                 << lexicon.text(209).arg(3) << QString();
    QTest::newRow("mixed date forms")
        << QByteArray("A;1;1.2.24;\nB;2;2024-02-01T10:00;\nC;3;yesterday;\nD;x;31.12.2024 10:00:05;\n") << QStringList{}
        << 0 << QStringList{"A", "B", "C", "D"} << lexicon.text(210).arg(1).arg(QStringLiteral("3")) << QString();
    // With --strict the same unreadable date ends with code 1 and nothing written.
    QTest::newRow("mixed date forms, strict")
        << QByteArray("A;1;1.2.24;\nB;2;2024-02-01T10:00;\nC;3;yesterday;\n") << QStringList{"--strict"} << 1
        << QStringList{} << lexicon.text(210).arg(1).arg(QStringLiteral("3")) << lexicon.text(212);
    QTest::newRow("unreadable number") << QByteArray("A;1;;abc\nB;2;;3,5\n") << QStringList{"--strict"} << 1
                                       << QStringList{} << lexicon.text(211).arg(1).arg(QStringLiteral("1"))
                                       << lexicon.text(212);
    // An empty file has no first line, so column 0 already lies beyond it and the command line is
    // refused with code 2.
    QTest::newRow("0-byte file") << QByteArray() << QStringList{} << 2 << QStringList{} << QString() << "column 0";
    // A single 50 MiB record must import whole within the time limit below.
    QTest::newRow("50 MB line without a break")
        << QByteArray(50 * 1024 * 1024, 'X') + ";1;;" << QStringList{} << 0 << QStringList{QString(50 * 1024 * 1024, u'X')}
        << lexicon.text(202).arg(1) << QString();
    // Files that are not regular are refused: /dev/zero never ends, and opening a FIFO that has no
    // writer blocks.
    QTest::newRow("/dev/zero") << QByteArray("@/dev/zero") << QStringList{} << 1 << QStringList{} << QString()
                               << "not a regular file";
    QTest::newRow("FIFO") << QByteArray("@FIFO") << QStringList{} << 1 << QStringList{} << QString()
                          << "not a regular file";
    QTest::newRow("folder") << QByteArray("@FOLDER") << QStringList{} << 1 << QStringList{} << QString()
                            << "not a regular file";
}

void TestImportCommand::hostileFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(QStringList, names);
    QFETCH(QString, out);
    QFETCH(QString, err);
    TestHome temp;
    AppHome home(temp.folder());
    home.prepare();
    QString file;
    if (bytes == "@FIFO") {
        file = temp.path(QStringLiteral("pipe.csv"));
        // Nothing ever writes to this FIFO.
        QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
    } else if (bytes == "@FOLDER") {
        file = temp.folder();
    } else if (bytes.startsWith('@')) {
        file = QString::fromUtf8(bytes.mid(1));
    } else {
        file = write(temp, bytes);
    }
    QElapsedTimer clock;
    clock.start();
    const Run r = run(home, QStringList{"devices", file} + options
                                + QStringList{"--map", "devicename=0", "price=1", "nextdate=2", "tariff=3"});
    // The limit catches an import that hangs on a special file or slows badly on the long line.
    QVERIFY2(clock.elapsed() < 20000, "the import took far too long");
    QCOMPARE(r.code, code);
    QVERIFY2(r.out.contains(out), qPrintable(r.out));
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
    QCOMPARE(deviceNames(home.path(QStringLiteral("data/kx1.sqlite"))), names);
}

// SIGKILL in the middle of a long import: the database opens whole and holds the file's first
// lines, in order, and nothing else.
void TestImportCommand::killedHalfwayLeavesAPrefix()
{
    TestHome temp;
    AppHome home(temp.folder());
    home.prepare();
    const int total = 400000;
    QByteArray bytes;
    for (int i = 0; i < total; ++i)
        bytes += "line " + QByteArray::number(i) + ";S;1.1.2026\n";
    const QString file = write(temp, bytes);
    const QString database = home.path(QStringLiteral("data/kx1.sqlite"));

    QProcess kx;
    // kx is looked for next to the test binary and gets the home folder, so it writes the database
    // this slot reads.
    kx.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kx"),
             {"--home", home.folder(), "import", "devices", file, "--map", "devicename=0", "serialnumber=1",
              "nextdate=2"});
    QVERIFY(kx.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    int seen = 0;
    // Polls every 2 ms, for up to 60 s, until the database holds at least one device.
    while (seen == 0 && clock.elapsed() < 60000 && kx.state() == QProcess::Running) {
        QThread::msleep(2);
        if (QFile::exists(database))
            seen = int(deviceNames(database).size());
    }
    // The test fails if the import already ended, since nothing would then be stopped halfway.
    // SIGKILL cannot be caught, so kx gets no chance to clean up.
    QVERIFY2(kx.state() == QProcess::Running, "the import ended before it could be stopped");
    ::kill(pid_t(kx.processId()), SIGKILL);
    QVERIFY(kx.waitForFinished());

    QString integrity;
    const QStringList names = deviceNames(database, &integrity);
    QCOMPARE(integrity, QStringLiteral("ok"));
    // Rows seen before the kill must still be there, and fewer than all 400000 lines may be
    // stored.
    QVERIFY2(names.size() >= seen && names.size() < total, qPrintable(QString::number(names.size())));
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i) != QStringLiteral("line %1").arg(i))
            QFAIL(qPrintable(QStringLiteral("row %1 holds %2").arg(i).arg(names.at(i))));
}

QTEST_GUILESS_MAIN(TestImportCommand)
#include "tst_importcommand.moc"
