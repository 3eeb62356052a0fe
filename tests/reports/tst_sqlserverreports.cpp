/*
 * Runs report datasets, the device list and its CSV export against a SQLite file reached through
 * Qt's ODBC driver, with the dialect answers taken from SqlServerDialect so the read-only guard
 * behaves as it does for SQL Server. Each OdbcCase makes a fresh engine database holding one
 * device, closes the engine's own connection and reopens the file through the guard. OdbcTrace,
 * started once in initTestCase, records statements run over ODBC with their time limit and whether
 * a transaction was open, and one test tells guarded runs from unguarded ones by marker literals
 * in their text. Refusals surface as ReportError messages, and each case checks afterwards that no
 * transaction is left open.
 */
#include "db/dberror.h"
#include "db/readonlystatement.h"
#include "devices/devicelistexport.h"
#include "devices/devicelistmodel.h"
#include "devices/valuetext.h"
#include "db/sqlitedialect.h"
#include "db/sqlquery.h"
#include "db/sqlserverdialect.h"
#include "reports/readonlysql.h"
#include "reports/reporterror.h"
#include "reports/reportfeed.h"
#include "reports/reportrequestbuilder.h"
#include "reports/templatexml.h"
#include "reports/textmeasurer.h"
#include "support/odbctrace.h"
#include "support/sqlitethroughodbc.h"
#include "support/devicerows.h"
#include "support/enginefixture.h"
#include "support/refusals.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

// Reports on SQL Server: the dialect's guard (its reading of the text, its transaction that is
// always rolled back) over the program's ODBC binding, run against the embedded engine's file
// through the SQLite ODBC driver, as no SQL Server runs here.
namespace {
// Only the four dialect answers below change; all other behaviour comes from SqliteThroughOdbc.
class SqlServerGuardThroughOdbc : public SqliteThroughOdbc
{
public:
    // What the guard asks of SQL Server, from its dialect.
    SqlLexer::Dialect lexerDialect() const override { return sqlServer.lexerDialect(); }
    bool needsReadOnlyTransaction() const override { return sqlServer.needsReadOnlyTransaction(); }
    QString beginReadOnlyTransactionStatement() const override { return sqlServer.beginReadOnlyTransactionStatement(); }
    QString statementTimeLimit(int seconds) const override { return sqlServer.statementTimeLimit(seconds); }

private:
    SqlServerDialect sqlServer;
};

struct OdbcCase
{
    // The device is added through the engine's own connection, which is closed before the ODBC
    // connection opens the same file, so only the guarded connection is open while the test runs.
    OdbcCase()
        : engine(QStringLiteral("sqlite"))
        , db(engine.home.folder())
    {
        number = insertDeviceRow(engine.db, {{QStringLiteral("devicename"), QStringLiteral("Kompresor Ž")},
                                             {QStringLiteral("serialnumber"), QStringLiteral("SN-38")}});
        engine.db.close();
        db.openUsing(std::make_unique<SqlServerGuardThroughOdbc>(), engine.connectionString(QStringLiteral("kx1")));
    }
    // Counts through a plain query so that any delete slipping past the guard would show as a
    // count other than 1.
    int deviceCount()
    {
        SqlQuery q(db);
        q.setSql(QStringLiteral("select count(*) from devices"));
        q.open();
        return q.value(0).toInt();
    }
    EngineCase engine;
    Database db;
    qint64 number = 0;
};
} // namespace

class TestSqlServerReports : public QObject
{
    Q_OBJECT

    OdbcTrace m_trace;

private slots:
    void initTestCase()
    {
        // QFAIL rather than a skip, so a machine without the ODBC driver fails the suite instead
        // of passing it silently.
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            QFAIL("Qt's ODBC driver is missing (libqt6sql6-odbc).");
        QString error;
        QVERIFY2(m_trace.start(&error), qPrintable(error));
    }

    void datasetsReadUnderTheGuard_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("withParameter");
        QTest::addColumn<QString>("refusal"); // empty: the rows are read
        // Builds the refusal text that names a forbidden word, using the NoPlace design text.
        const auto word = [](const char *name) { return Lexicon::designText(ReadOnlyStatement::NoPlace).arg(name); };
        QTest::newRow("query") << "select devicename from devices" << false << "";
        QTest::newRow("query with a parameter") << "select devicename from devices where devicenumber=:p" << true << "";
        // The dollar signs must be read as part of the names rather than as quoting, so the lexer
        // still sees the semicolons and refuses the text as more than one statement.
        QTest::newRow("dollar after a letter") << "select 1 as a$b$; commit; delete from devices; select 1 as c$b$" << false
                                               << messageHead(ReadOnlyStatement::MoreStatements);
        // With no semicolon the statements are not split, so the refusal names the forbidden word
        // itself.
        QTest::newRow("commit without a semicolon") << "select 1 as x commit delete from devices" << false << word("commit");
        QTest::newRow("rollback") << "select devicename from devices where devicenumber=:p rollback" << true
                                  << word("rollback");
        QTest::newRow("new table") << "select * into kopie from devices" << false << word("into");
        QTest::newRow("dynamic text") << "select 1 exec('delete from devices')" << false << word("exec");
        QTest::newRow("not a query") << "delete from devices" << false << messageHead(ReadOnlyStatement::QueryOnly);
    }

    void datasetsReadUnderTheGuard()
    {
        QFETCH(QString, sql);
        QFETCH(bool, withParameter);
        QFETCH(QString, refusal);
        OdbcCase c;
        ReadOnlySql::Parameters parameters;
        // Binding p to the inserted device's number makes the query return that single device.
        if (withParameter)
            parameters << qMakePair(QStringLiteral("p"), QVariant(c.number));
        QString message;
        DatasetTable rows;
        try {
            rows = ReadOnlySql::fetch(c.db, sql, parameters);
        } catch (const ReportError &e) {
            message = e.message();
        }
        if (refusal.isEmpty()) {
            QVERIFY2(message.isEmpty(), qPrintable(message));
            QCOMPARE(rows.rows.size(), 1);
            QCOMPARE(rows.rows.first().first().toString(), QStringLiteral("Kompresor Ž"));
        } else {
            // Every refusal message starts with the common Refused head and carries the row's
            // particular reason after it.
            QVERIFY2(message.startsWith(messageHead(ReadOnlyStatement::Refused)) && message.contains(refusal),
                     qPrintable(message));
        }
        // The guard's transaction is over and nothing stayed.
        QVERIFY(!c.db.inTransaction());
        // Still one device after every row, including those that tried to delete.
        QCOMPARE(c.deviceCount(), 1);
    }

    // Everything that reads a user's statement (a report dataset with and without parameters,
    // the device list's pages, count and search for a device, the CSV export of an ordered
    // list) runs inside the guard's transaction, each statement with the time limit on its
    // handle; a statement of the program's own outside the guard has neither.
    void guardedStatementsRunInTheTransactionWithTheTimeLimit()
    {
        OdbcCase c;
        SqlQuery insert(c.db);
        insert.setSql(QStringLiteral("insert into devices(devicename) values (:pname)"));
        for (int i = 0; i < 5; ++i) {
            insert.bindText(QStringLiteral("pname"), QStringLiteral("pila %1").arg(i));
            insert.executeAgain();
        }
        // The time limit is global, so the scope guard restores it on every exit, including an
        // early return from a failed check.
        const int limit = ReadOnlyStatement::timeLimit();
        ReadOnlyStatement::setTimeLimit(7);
        const auto restore = qScopeGuard([limit] { ReadOnlyStatement::setTimeLimit(limit); });
        // Clearing the trace here leaves only the statements below to be counted.
        m_trace.clear();

        // Every statement built from this user text carries the 'guarded' literal, which is how
        // the trace loop picks them out.
        const QString user = QStringLiteral("select * from devices where devicename<>'guarded' order by devicename desc");
        // Five inserted rows plus the one from OdbcCase make 6.
        QCOMPARE(ReadOnlySql::fetch(c.db, user, {}).rows.size(), 6);
        const QString withParameter =
            QStringLiteral("select * from devices where devicename<>'guarded' and devicenumber>=:p order by devicename");
        QCOMPARE(ReadOnlySql::fetch(c.db, withParameter, {{QStringLiteral("p"), c.number}}).rows.size(), 6);
        Lexicon lexicon;
        DeviceListModel list(c.db, lexicon);
        // A chunk size of 2 makes fetching all 6 rows take several paged statements, each of which
        // the trace must show as guarded.
        list.setChunkSize(2);
        list.setStatement(user);
        QCOMPARE(list.totalCount(), 6);
        while (list.canFetchMore(QModelIndex()))
            list.fetchMore(QModelIndex());
        // In descending name order "pila 4" to "pila 0" come first, so "Kompresor Ž" is at row 5.
        QCOMPARE(list.value(5, QStringLiteral("devicename")).toString(), QStringLiteral("Kompresor Ž"));
        QCOMPARE(list.rowOfDevice(c.number), 5);
        QTemporaryDir dir;
        const DeviceListExport::Outcome csv = DeviceListExport::writeCsv(
            c.db, user, {{QStringLiteral("devicename"), QStringLiteral("název")}}, ValueText(), dir.filePath("out.csv"));
        QVERIFY2(csv.result == DeviceListExport::Outcome::Result::Written, qPrintable(csv.error));
        QFile written(dir.filePath("out.csv"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(written.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(1), QStringLiteral("\"pila 4\";"));
        QCOMPARE(lines.value(6), QStringLiteral("\"Kompresor Ž\";"));
        // The program's own statement, marked 'free', must run with no time limit and outside any
        // transaction.
        SqlQuery free(c.db);
        free.setSql(QStringLiteral("select count(*) from devices where devicename<>'free'"));
        free.open();
        QVERIFY(!c.db.inTransaction());

        int guarded = 0, outside = 0;
        for (const OdbcTrace::Run &run : m_trace.runs()) {
            if (run.sql.contains(QLatin1String("'guarded'"))) {
                ++guarded;
                QVERIFY2(run.timeLimit == 7 && run.inTransaction,
                         qPrintable(QStringLiteral("limit %1, transaction %2: %3").arg(run.timeLimit).arg(run.inTransaction).arg(run.sql)));
            } else if (run.sql.contains(QLatin1String("'free'"))) {
                ++outside;
                QVERIFY(run.timeLimit == 0 && !run.inTransaction);
            }
        }
        // The exact number of guarded runs depends on paging and searching, hence a lower bound;
        // on failure the message names the trace file for inspection.
        QVERIFY2(guarded >= 5, qPrintable(QStringLiteral("%1 guarded statements traced in %2").arg(guarded).arg(m_trace.file())));
        QCOMPARE(outside, 1);
    }

    // The device card prints: every dataset of the shipped template reads through the guard.
    void deviceCardPrints()
    {
        OdbcCase c;
        const QString path = QStringLiteral(KX_SOURCE_DIR "/resources/shipped/reports/cs/devicecard.fr3");
        ReportTemplate report;
        QVERIFY(TemplateXml::load(path, &report, nullptr));
        // The request targets the inserted device, and the company text passed here must appear on
        // page 0 beside the device's name and serial number.
        const ReportRequest request =
            ReportRequestBuilder::forDevice(path, ReportFeed::deviceList(QStringLiteral("select * from devices")), c.number, 0,
                                            {QStringLiteral("Servis s.r.o."), QString(), QString()});
        FixedPitchMeasurer measurer;
        const std::optional<PageModel> pages = ReportRequestBuilder::pages(report, request, &c.db, measurer, c.engine.lexicon);
        QVERIFY(pages && !pages->pages.isEmpty());
        const QStringList texts = pages->textsOf(0);
        QVERIFY2(texts.contains(QStringLiteral("Kompresor Ž")) && texts.contains(QStringLiteral("SN-38"))
                     && texts.contains(QStringLiteral("Servis s.r.o.")),
                 qPrintable(texts.join(u'|')));
        // Running all datasets of the template must also leave no guard transaction open.
        QVERIFY(!c.db.inTransaction());
    }
};

QTEST_GUILESS_MAIN(TestSqlServerReports)
#include "tst_sqlserverreports.moc"
