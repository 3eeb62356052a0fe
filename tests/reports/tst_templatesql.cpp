#include "db/readonlystatement.h"
#include "db/dberror.h"
#include "db/sqlquery.h"
#include "reports/readonlysql.h"
#include "reports/reportbuilder.h"
#include "reports/reporterror.h"
#include "reports/textmeasurer.h"
#include "support/devicerows.h"
#include "support/enginefixture.h"
#include "support/refusals.h"

#include <QtTest>

// Template statements only read: one query, refused before it runs when it is more, and run
// where the engine itself refuses writes.
class TestTemplateSql : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void judgedByItsText_data();
    void judgedByItsText();
    void writesAndSecondStatementsAreRefused_data();
    void writesAndSecondStatementsAreRefused();
    void guardRefusesOnEveryPath_data();
    void guardRefusesOnEveryPath();
    void queriesReadWithParameters_data();
    void queriesReadWithParameters();
    void rowsReadStraightFromTheEngineAsTheDriverGivesThem();
};

void TestTemplateSql::initTestCase()
{
    QString error;
    QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
}

void TestTemplateSql::judgedByItsText_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("query") << "select * from devices" << true;
    QTest::newRow("with") << "WITH x AS (select 1 as a) select a from x" << true;
    QTest::newRow("bracketed") << "(select 1)" << true;
    QTest::newRow("trailing semicolon and comment") << "select 1; -- done\n" << true;
    QTest::newRow("semicolon in a string") << "select 'a;b' as x" << true;
    QTest::newRow("semicolon in a quoted name") << "select 1 as \"a;b\"" << true;
    QTest::newRow("semicolon in a comment") << "select 1 /* ; drop table devices */" << true;
    QTest::newRow("doubled quote") << "select 'it''s; fine'" << true;
    QTest::newRow("second statement") << "select 1; drop table devices" << false;
    QTest::newRow("second query") << "select 1;select 2" << false;
    QTest::newRow("write") << "delete from devices" << false;
    QTest::newRow("pragma") << "pragma writable_schema=1" << false;
    QTest::newRow("attach") << "attach database 'x' as y" << false;
    QTest::newRow("copy") << "copy (select 1) to program 'true'" << false;
    QTest::newRow("commit escape") << "select 1; commit; drop table devices" << false;
    // Read with backslash escapes the string ends later, read without them earlier: either
    // way one reading sees a second statement, so it is refused.
    QTest::newRow("backslash either way") << "select 'x\\'' ; drop table devices; --'" << false;
    QTest::newRow("escape string") << "select E'a\\'; drop table devices; --'" << true;
    QTest::newRow("dollar string") << "select $q$ ; drop table devices $q$" << true;
    QTest::newRow("unclosed string") << "select 'abc" << false;
    QTest::newRow("unclosed comment") << "select 1 /* ;" << false;
}

void TestTemplateSql::judgedByItsText()
{
    QFETCH(QString, sql);
    QFETCH(bool, accepted);
    const QString why = ReadOnlySql::refusal(sql);
    QVERIFY2(why.isEmpty() == accepted, qPrintable(why));
}

void TestTemplateSql::writesAndSecondStatementsAreRefused_data()
{
    EngineFixture::addEngineColumn();
    QTest::addColumn<QString>("sql");
    const QStringList statements{
        QStringLiteral("select 1; drop table devices"),
        QStringLiteral("select 1 as x; delete from devices"),
        QStringLiteral("delete from devices"),
        QStringLiteral("with gone as (delete from devices returning *) select * from gone"),
        QStringLiteral("select 1; commit; drop table devices"),
    };
    for (const QString &engine : {QStringLiteral("sqlite"), QStringLiteral("postgresql")})
        for (int i = 0; i < statements.size(); ++i)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(engine).arg(i))) << engine << statements.at(i);
}

void TestTemplateSql::writesAndSecondStatementsAreRefused()
{
    QFETCH(QString, engine);
    QFETCH(QString, sql);
    EngineCase c(engine);
    insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("vrták")}});

    bool refused = false;
    try {
        ReadOnlySql::fetch(c.db, sql, {});
    } catch (const ReportError &) {
        refused = true;
    } catch (const DbError &) {
        refused = true; // the engine's own refusal of a write in a read-only statement
    }
    QVERIFY(refused);

    // The same through a template: the error names the dataset.
    ReportTemplate t = ReportTemplate::blank();
    t.name = QStringLiteral("evil.fr3");
    t.datasets << TemplateDataset{QStringLiteral("evil"), sql, {}, {}};
    Band b;
    b.kind = Band::Kind::MasterData;
    b.name = QStringLiteral("rows");
    b.dataset = QStringLiteral("evil");
    t.bands << b;
    ReportData data;
    FixedPitchMeasurer measurer;
    ReportBuilder builder(t, data, &c.db, measurer, c.lexicon);
    QVERIFY_THROWS_EXCEPTION(std::exception, builder.build());

    SqlQuery q(c.db);
    q.setSql(QStringLiteral("select count(*) from devices"));
    q.open();
    QCOMPARE(q.value(0).toInt(), 1);
    QVERIFY(!c.db.inTransaction());
}

void TestTemplateSql::guardRefusesOnEveryPath_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("withParameter"); // SQLite: without one the rows are read around the driver
    QTest::addColumn<QString>("reason");     // the guard's reason, from the message table
    QTest::addColumn<QString>("engineText"); // the engine's own words after it, where it found the write
    // Statements each engine parses, so that what refuses them is the guard, not a syntax error.
    const QString write = QStringLiteral("with x as (select 1 as a) delete from devices where devicenumber>=(select a from x)");
    const QString writeWith =
        QStringLiteral("with x as (select :p as a) delete from devices where devicenumber>=(select cast(a as integer) from x)");
    const QString second = QStringLiteral("select devicename from devices where devicenumber>=:p; delete from devices");
    const QString changes = messageHead(ReadOnlyStatement::ChangesData);
    const QString more = messageHead(ReadOnlyStatement::MoreStatements);
    QTest::newRow("sqlite write, fast read") << "sqlite" << write << false << changes << "";
    QTest::newRow("sqlite write, driver read") << "sqlite" << writeWith << true << changes << "";
    QTest::newRow("sqlite second statement") << "sqlite" << second << true << more << "";
    QTest::newRow("sqlite extension") << "sqlite" << "select load_extension('libc.so.6') from devices" << false << changes
                                      << "";
    QTest::newRow("sqlite tokenizer") << "sqlite" << "select fts3_tokenizer('simple') from devices" << false << changes
                                      << "";
    // On the server the write reaches the engine, inside the guard's read-only transaction:
    // the guard's words, then the server's.
    QTest::newRow("postgresql write") << "postgresql" << write << false << changes << "read-only transaction";
    QTest::newRow("postgresql write with a parameter") << "postgresql" << writeWith << true << changes
                                                       << "read-only transaction";
    QTest::newRow("postgresql second statement") << "postgresql" << second << true << more << "";
    QTest::newRow("postgresql advisory lock") << "postgresql" << "select pg_advisory_lock(38)" << false
                                              << Lexicon::designText(ReadOnlyStatement::NoPlace).arg("pg_advisory_lock") << "";
}

// The guard's own refusal on each way a dataset is read, and the rows stay.
void TestTemplateSql::guardRefusesOnEveryPath()
{
    QFETCH(QString, engine);
    QFETCH(QString, sql);
    QFETCH(bool, withParameter);
    QFETCH(QString, reason);
    QFETCH(QString, engineText);
    EngineCase c(engine);
    insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("vrták")}});
    ReadOnlySql::Parameters parameters;
    if (withParameter)
        parameters << qMakePair(QStringLiteral("p"), QVariant(qint64(1)));
    QString message;
    try {
        ReadOnlySql::fetch(c.db, sql, parameters);
    } catch (const ReportError &e) {
        message = e.message();
    }
    const QString guard = messageHead(ReadOnlyStatement::Refused);
    QVERIFY2(message.startsWith(guard) && message.contains(reason), qPrintable(message));
    if (!engineText.isEmpty())
        QVERIFY2(message.indexOf(engineText) > message.indexOf(reason), qPrintable(message));
    QVERIFY(!c.db.inTransaction());
    SqlQuery q(c.db);
    q.setSql(QStringLiteral("select count(*) from devices"));
    q.open();
    QCOMPARE(q.value(0).toInt(), 1);
}

void TestTemplateSql::queriesReadWithParameters_data()
{
    EngineFixture::addEngineColumn();
    EngineFixture::addEngineRows();
}

void TestTemplateSql::queriesReadWithParameters()
{
    QFETCH(QString, engine);
    EngineCase c(engine);
    const qint64 first = insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("Žluťoučký kůň")},
                                                {QStringLiteral("price"), 12.5}});
    insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("jiný")}});

    const DatasetTable rows = ReadOnlySql::fetch(
        c.db, QStringLiteral("select devicename, price from devices where devicenumber=:pdevicenumber -- one\n"),
        {{QStringLiteral("pdevicenumber"), first}});
    QCOMPARE(rows.rows.size(), 1);
    QCOMPARE(rows.fieldIndex(QStringLiteral("DEVICENAME")), 0);
    QCOMPARE(rows.rows.first().at(0).toString(), QStringLiteral("Žluťoučký kůň"));
    QCOMPARE(rows.rows.first().at(1).toDouble(), 12.5);

    // A failing query leaves no transaction open: a save right after works.
    QVERIFY_THROWS_EXCEPTION(DbError, ReadOnlySql::fetch(c.db, QStringLiteral("select nothing from nowhere"), {}));
    QVERIFY(!c.db.inTransaction());
    c.db.execute(QStringLiteral("update devices set devicename='nový' where devicenumber=%1").arg(first));
    QCOMPARE(ReadOnlySql::fetch(c.db, QStringLiteral("select devicename from devices order by devicenumber"), {})
                 .rows.first()
                 .at(0)
                 .toString(),
             QStringLiteral("nový"));
}

// A statement without parameters on SQLite is read around the Qt driver: every value must
// come out as the driver's reading (with the program's date and bit columns) gives it.
void TestTemplateSql::rowsReadStraightFromTheEngineAsTheDriverGivesThem()
{
    EngineCase c(QStringLiteral("sqlite"));
    const QDateTime day(QDate(2027, 3, 4), QTime(0, 0));
    for (int i = 0; i < 3; ++i) // repeated texts and days, as a list has them
        insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("Čerpadlo")},
                               {QStringLiteral("owner"), i == 1 ? QVariant() : QVariant(QStringLiteral("O'Neil"))},
                               {QStringLiteral("price"), 10.25 * i},
                               {QStringLiteral("nextdate"), day.addDays(i % 2)},
                               {QStringLiteral("active"), i != 2}});
    // Values no template writes but a database may hold: bytes that are not UTF-8, a blob, a
    // number in a text column, a fraction in a whole-number column, a date text of another
    // form, no date at all.
    c.db.execute(QStringLiteral("update devices set location=cast(x'c8e57270616469' as text), note=x'00ff', "
                                "devicetype=42, alertdays=4.5, saledate='2026-01-02', warrantydate=null "
                                "where devicenumber=(select min(devicenumber) from devices)"));
    const QString sql = QStringLiteral("select * from devices order by devicenumber");
    const DatasetTable fast = ReadOnlySql::fetch(c.db, sql, {});
    SqlQuery q(c.db);
    q.setForwardOnly(true);
    q.setSql(sql);
    q.open();
    QCOMPARE(fast.fields.size(), q.fieldCount());
    for (int i = 0; i < q.fieldCount(); ++i)
        QCOMPARE(fast.fields.at(i), q.fieldName(i));
    int row = 0;
    for (; !q.eof(); q.next(), ++row) {
        QVERIFY(row < fast.rows.size());
        for (int i = 0; i < q.fieldCount(); ++i) {
            const QVariant expected = q.value(i);
            const QVariant got = fast.rows.at(row).at(i);
            QVERIFY2(got.metaType() == expected.metaType() && got == expected && got.isNull() == expected.isNull(),
                     qPrintable(QStringLiteral("%1 of row %2: %3 (%4) instead of %5 (%6)")
                                    .arg(fast.fields.at(i))
                                    .arg(row)
                                    .arg(got.toString(), QString::fromLatin1(got.typeName()), expected.toString(),
                                         QString::fromLatin1(expected.typeName()))));
        }
    }
    QCOMPARE(fast.rows.size(), row);

    // Fields the template does not read stay empty.
    const QSet<QString> only{QStringLiteral("devicename")};
    const DatasetTable some = ReadOnlySql::fetch(c.db, sql, {}, &only);
    const int name = some.fieldIndex(QStringLiteral("devicename"));
    const int owner = some.fieldIndex(QStringLiteral("owner"));
    QCOMPARE(some.rows.first().at(name).toString(), QStringLiteral("Čerpadlo"));
    QVERIFY(!some.rows.first().at(owner).isValid());
}

QTEST_GUILESS_MAIN(TestTemplateSql)
#include "tst_templatesql.moc"
