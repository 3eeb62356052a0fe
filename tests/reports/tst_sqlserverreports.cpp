#include "db/dberror.h"
#include "db/sqlitedialect.h"
#include "db/sqlquery.h"
#include "db/sqlserverdialect.h"
#include "reports/readonlysql.h"
#include "reports/reporterror.h"
#include "reports/reportfeed.h"
#include "reports/reportrequestbuilder.h"
#include "reports/templatexml.h"
#include "reports/textmeasurer.h"
#include "support/sqlitethroughodbc.h"
#include "support/devicerows.h"
#include "support/enginefixture.h"

#include <QtTest>

// Reports on SQL Server: the dialect's guard (its reading of the text, its transaction that is
// always rolled back) over the program's ODBC binding, run against the embedded engine's file
// through the SQLite ODBC driver, as no SQL Server runs here.
namespace {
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
    OdbcCase()
        : engine(QStringLiteral("sqlite"))
        , db(engine.home.folder())
    {
        number = insertDeviceRow(engine.db, {{QStringLiteral("devicename"), QStringLiteral("Kompresor Ž")},
                                             {QStringLiteral("serialnumber"), QStringLiteral("SN-38")}});
        engine.db.close();
        db.openUsing(std::make_unique<SqlServerGuardThroughOdbc>(), engine.connectionString(QStringLiteral("kx1")));
    }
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

private slots:
    void initTestCase()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            QFAIL("Qt's ODBC driver is missing (libqt6sql6-odbc).");
    }

    void datasetsReadUnderTheGuard_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("withParameter");
        QTest::addColumn<QString>("refusal"); // empty: the rows are read
        QTest::newRow("query") << "select devicename from devices" << false << "";
        QTest::newRow("query with a parameter") << "select devicename from devices where devicenumber=:p" << true << "";
        QTest::newRow("dollar after a letter") << "select 1 as a$b$; commit; delete from devices; select 1 as c$b$" << false
                                               << "goes on after";
        QTest::newRow("commit without a semicolon") << "select 1 as x commit delete from devices" << false << "\"commit\"";
        QTest::newRow("rollback") << "select devicename from devices where devicenumber=:p rollback" << true << "\"rollback\"";
        QTest::newRow("new table") << "select * into kopie from devices" << false << "\"into\"";
        QTest::newRow("dynamic text") << "select 1 exec('delete from devices')" << false << "\"exec\"";
        QTest::newRow("not a query") << "delete from devices" << false << "only a query";
    }

    void datasetsReadUnderTheGuard()
    {
        QFETCH(QString, sql);
        QFETCH(bool, withParameter);
        QFETCH(QString, refusal);
        OdbcCase c;
        ReadOnlySql::Parameters parameters;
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
            QVERIFY2(message.contains(refusal) && message.contains(QStringLiteral("Refused:")), qPrintable(message));
        }
        // The guard's transaction is over and nothing stayed.
        QVERIFY(!c.db.inTransaction());
        QCOMPARE(c.deviceCount(), 1);
    }

    // The device card prints: every dataset of the shipped template reads through the guard.
    void deviceCardPrints()
    {
        OdbcCase c;
        const QString path = QStringLiteral(KX_SOURCE_DIR "/resources/shipped/reports/cs/devicecard.fr3");
        ReportTemplate report;
        QVERIFY(TemplateXml::load(path, &report, nullptr));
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
        QVERIFY(!c.db.inTransaction());
    }
};

QTEST_GUILESS_MAIN(TestSqlServerReports)
#include "tst_sqlserverreports.moc"
