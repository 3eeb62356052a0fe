#include "attachments/attachmentstore.h"
#include "base/lexicon.h"
#include "contacts/contactstore.h"
#include "db/bootstrap.h"
#include "db/dayscale.h"
#include "db/dberror.h"
#include "db/loginschema.h"
#include "db/planschema.h"
#include "db/servicehistoryschema.h"
#include "db/sqlquery.h"
#include "db/sqlserverdialect.h"
#include "devices/devicelistexport.h"
#include "devices/devicelistmodel.h"
#include "devices/devicesearch.h"
#include "devices/devicestore.h"
#include "devices/duelist.h"
#include "devices/servicehistorystore.h"
#include "import/csvtext.h"
#include "import/importstore.h"
#include "reports/reportfeed.h"
#include "reports/reportrequestbuilder.h"
#include "reports/templatexml.h"
#include "reports/textmeasurer.h"
#include "devices/valuetext.h"
#include "support/enginefixture.h"
#include "support/odbctrace.h"
#include "support/sqlserveronpostgres.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

// Every statement text the program sends to SQL Server is read by a maintained Transact-SQL
// grammar (node-sql-parser's TransactSQL dialect, under tools/tsqlparse), and the driver
// manager's trace of the same work shows how each parameter went: no server reads a date text
// the way SQL Server does under "SET DATEFORMAT dmy", so these two are what catch a date sent
// as text or a statement SQL Server would refuse.
namespace {

QString parserFolder()
{
    return QStringLiteral(KX_SOURCE_DIR "/tools/tsqlparse");
}

// The grammar's verdict on each statement: empty when it parses, else the parser's message.
QStringList grammarVerdicts(const QStringList &statements, QString *error)
{
    QTemporaryFile input;
    if (!input.open()) {
        *error = input.errorString();
        return {};
    }
    input.write(QJsonDocument(QJsonArray::fromStringList(statements)).toJson(QJsonDocument::Compact));
    input.flush();
    QProcess node;
    node.start(QStringLiteral("node"), {parserFolder() + QStringLiteral("/check.js"), input.fileName()});
    if (!node.waitForFinished(120000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0) {
        *error = QStringLiteral("node could not run the grammar (scripts/install-deps.sh installs it): ")
            + QString::fromUtf8(node.readAllStandardError());
        return {};
    }
    QStringList verdicts;
    for (const QJsonValue &v : QJsonDocument::fromJson(node.readAllStandardOutput()).array())
        verdicts << (v.isNull() ? QString() : v.toString());
    if (verdicts.size() != statements.size())
        *error = QStringLiteral("the grammar answered %1 of %2 statements").arg(verdicts.size()).arg(statements.size());
    return verdicts;
}

// Valid Transact-SQL the grammar does not know. A statement holding one is parsed with the
// construct replaced by a stand-in the grammar knows, so the rest of it is still read; the
// construct itself is held by the expected texts (tst_sqlserver's statement table and
// expectedOnly below).
struct GrammarGap
{
    QRegularExpression construct;
    QString standIn;
    const char *why;
};
const QList<GrammarGap> &grammarGaps()
{
    static const QList<GrammarGap> gaps{
        // A derived table may keep its order only when it pages; OFFSET alone (no FETCH) is
        // SQL Server 2012's form of "all rows from the first".
        {QRegularExpression(QStringLiteral("\\noffset 0 rows(?!\\s+fetch)")),
         QStringLiteral("\noffset 0 rows fetch next 1 rows only"), "OFFSET without FETCH"},
        // "8." is a numeric literal (the database information's sizes in megabytes).
        {QRegularExpression(QStringLiteral("(\\d)\\. ")), QStringLiteral("\\1.0 "), "a number ending in its point"},
    };
    return gaps;
}

// Statements the grammar cannot read at all, compared with their expected text instead.
struct ExpectedOnly
{
    QString actual;
    QString expected;
    const char *why;
};
QList<ExpectedOnly> expectedOnly()
{
    return {
        {SqlServerDialect::serverInformationStatements().at(0),
         QStringLiteral("SELECT Concat (@@SERVERNAME+char(13)+char(13),@@VERSION)"),
         "the grammar takes no '+' between system variables inside a call"},
        {SqlServerDialect::serverInformationStatements().at(1),
         QStringLiteral("select @@servername+char(13)+@@version"),
         "the grammar takes no '+' after a system variable"},
        {SqlServerDialect::insertedKeyStatement(), QStringLiteral("select cast(@@IDENTITY as bigint)"),
         "the grammar reads @@IDENTITY as the IDENTITY() function"},
        {SqlServerDialect::columnDefaultStatement(QStringLiteral("devices"), QStringLiteral("nextdate"),
                                                  QStringLiteral("'1899-12-31T09:17:23.460'")),
         QStringLiteral("alter table devices add constraint df_devices_nextdate default '1899-12-31T09:17:23.460' for "
                        "nextdate"),
         "the grammar knows no named DEFAULT constraint added with FOR"},
    };
}

// The statement as the grammar is given it: every known gap's construct replaced.
QString forGrammar(const QString &sql)
{
    QString text = sql;
    for (const GrammarGap &gap : grammarGaps())
        text.replace(gap.construct, gap.standIn);
    return text;
}

// Fails with every statement the grammar refuses, each with the parser's message.
void checkGrammar(const QStringList &statements)
{
    QStringList heldByText;
    for (const ExpectedOnly &e : expectedOnly())
        heldByText << e.expected;
    QStringList unique;
    for (const QString &sql : statements)
        if (!unique.contains(sql) && !heldByText.contains(sql))
            unique << sql;
    QStringList given;
    for (const QString &sql : unique)
        given << forGrammar(sql);
    QString error;
    const QStringList verdicts = grammarVerdicts(given, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList refused;
    for (qsizetype i = 0; i < unique.size(); ++i)
        if (!verdicts.at(i).isEmpty())
            refused << unique.at(i) + QStringLiteral("\n    -> ") + verdicts.at(i);
    QVERIFY2(refused.isEmpty(), qPrintable(QStringLiteral("refused by the T-SQL grammar:\n") + refused.join(u'\n')));
}

// Every quoted text that starts like a date must be in the form SQL Server reads alike under
// every DATEFORMAT and language.
QStringList badDateLiterals(const QStringList &statements)
{
    static const QRegularExpression dateLike(QStringLiteral("'(\\d{4}-\\d{2}-\\d{2}[^']*)'"));
    static const QRegularExpression safe(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d{3})?$"));
    QStringList bad;
    for (const QString &sql : statements)
        for (auto it = dateLike.globalMatch(sql); it.hasNext();) {
            const QString literal = it.next().captured(1);
            if (!safe.match(literal).hasMatch())
                bad << literal + QStringLiteral(" in: ") + sql;
        }
    return bad;
}

QString readResource(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The list statements a person meets: the default filter, a title click, a filter file's own
// order by an expression, and the due-week filter of the dashboard.
QStringList listStatements(const Dialect &dialect)
{
    return {QStringLiteral("select * from devices where active=1 and nextdate>defaultdate order by nextdate,devicenumber ASC"),
            QStringLiteral("select * from devices where active=1 order by devicename collate Czech_CI_AS desc"),
            QStringLiteral("select * from devices order by coalesce(owner,'') , location"),
            QStringLiteral("select devicenumber,devicename,nextdate from devices where owner like '%a%'"),
            DueList::weekStatement(dialect, QDate(2026, 3, 2), QDate(2026, 3, 9)),
            DueList::weekStatement(dialect, QDate(), QDate(2026, 1, 13))};
}

// What the SQL Server dialect writes by itself, without running anything.
QStringList dialectStatements()
{
    const SqlServerDialect d;
    QStringList all{readResource(QStringLiteral(":/shipped/sql/sqlserver/kx.sql"))};
    all << SqlServerDialect::dateSettingsStatements() << SqlServerDialect::productVersionStatement()
        << SqlServerDialect::databasesStatement() << d.listDatabasesStatement()
        << SqlServerDialect::createDatabaseStatement(QStringLiteral("kx1"), QStringLiteral("Provider=SQLOLEDB.1"), {})
        << SqlServerDialect::identCurrentStatement(QStringLiteral("devices"))
        << SqlServerDialect::reseedStatement(QStringLiteral("contactattachments"), 0)
        << SqlServerDialect::shrinkStatement(QStringLiteral("kx1")) << SqlServerDialect::tableExistsStatement()
        << SqlServerDialect::columnExistsStatement() << SqlServerDialect::versionStatement()
        << SqlServerDialect::databaseInformationStatement()
        << SqlServerDialect::columnsWithoutDefaultStatement()
        << d.addColumnStatement(QStringLiteral("devices"), QStringLiteral("surveydate"), QStringLiteral("datetime"))
        << d.selectFirstRow(QStringLiteral("devicenumber"), QStringLiteral("from devices order by devicenumber DESC"))
        << ServiceHistorySchema::statements(d) << LoginSchema::statements(d) << PlanSchema::statements(d);
    for (const DatasetSource &source : {ReportFeed::oneDevice(7), ReportFeed::deviceHistory(7), ReportFeed::oneContact(3),
                                        ReportFeed::allContacts()})
        all << source.statement;
    for (const DatabaseBootstrap::ColumnDefault &c : DatabaseBootstrap::columnDefaults(d))
        all << QStringLiteral("update ") + c.table + QStringLiteral(" set ") + c.column + u'=' + c.literal
                + QStringLiteral(" where ") + c.column + QStringLiteral(" is null");
    const QStringList fields{QStringLiteral("devicenumber"), QStringLiteral("devicename"), QStringLiteral("owner"),
                             QStringLiteral("nextdate")};
    for (const QString &sql : listStatements(d)) {
        all << sql << d.rowWindow(sql, 0, 256, QStringLiteral("\"devicenumber\""))
            << d.rowWindow(sql, 512, -1, QStringLiteral("\"devicenumber\""))
            << QStringLiteral("select min(kx_rownumber) from (")
                + d.numberedRows(sql, QStringLiteral("kx_rows.\"devicenumber\""), QStringLiteral("\"devicenumber\""))
                + QStringLiteral(") kx_numbered where \"devicenumber\" = 7")
            << QStringLiteral("select count(*) from (\n") + d.derivedTable(sql) + QStringLiteral("\n) kx_counted")
            << DeviceListExport::projected(d, sql, {{QStringLiteral("devicename"), QStringLiteral("název")}}).sql;
    }
    all << DeviceSearch::statement(QStringLiteral("Čerpadlo 50%"), fields, d).sql;
    return all;
}

// One CSV line per device, with the dates as a Czech user writes them.
QByteArray importFile()
{
    return QByteArrayLiteral("název;příští servis;cena\r\nčerpadlo;13.1.2026;12,5\r\nkotel;2.3.2026;0\r\n");
}

} // namespace

class TestTsqlStatements : public QObject
{
    Q_OBJECT

    OdbcTrace m_trace;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(parserFolder() + QStringLiteral("/node_modules/node-sql-parser/package.json")),
                 "node-sql-parser is missing: run scripts/install-deps.sh");
        QString error;
        QVERIFY2(m_trace.start(&error), qPrintable(error));
        QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
    }

    // The grammar itself: what it must read, and a broken statement it must refuse.
    void grammarReadsTsqlAndRefusesBrokenText_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("parses");
        QTest::newRow("identity in a table") << "CREATE TABLE t (id int IDENTITY(1,1) PRIMARY KEY, n nvarchar(50))" << true;
        QTest::newRow("top") << "select top 1 devicenumber from devices order by devicenumber DESC" << true;
        QTest::newRow("offset fetch") << "select * from devices order by devicenumber offset 5 rows fetch next 5 rows only"
                                      << true;
        QTest::newRow("row_number") << "select row_number() over (order by devicenumber) as n from devices" << true;
        QTest::newRow("dbcc") << "DBCC CHECKIDENT (devices,RESEED,0)" << true;
        QTest::newRow("set dateformat") << "SET DATEFORMAT dmy" << true;
        QTest::newRow("misspelt keyword") << "selec * from devices" << false;
        QTest::newRow("condition missing") << "select * from devices where" << false;
        QTest::newRow("unclosed bracket") << "select * from (select * from devices kx_rows" << false;
    }
    void grammarReadsTsqlAndRefusesBrokenText()
    {
        QFETCH(QString, sql);
        QFETCH(bool, parses);
        QString error;
        const QStringList verdicts = grammarVerdicts({sql}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(verdicts.value(0).isEmpty(), parses);
    }

    void dialectStatementsParse()
    {
        checkGrammar(dialectStatements());
        const QStringList bad = badDateLiterals(dialectStatements());
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(u'\n')));
        for (const ExpectedOnly &e : expectedOnly())
            QCOMPARE(e.actual, e.expected);
    }

    // A day's work on the SQL Server dialect through the ODBC binding: a new device saved with
    // its dates, the lists (default filter, title order, the all-columns search, the due
    // weeks), a search by date, a contact, an attachment, a service record and an import. Every
    // statement parses as Transact-SQL, holds no date literal but the safe form, and every
    // date parameter went to the driver as a timestamp.
    void storesSpeakTsqlWithTypedDates()
    {
        EngineCase engine(QStringLiteral("postgresql"));
        engine.db.close();
        auto dialect = std::make_unique<SqlServerOnPostgres>();
        SqlServerOnPostgres *tsql = dialect.get();
        Database db(engine.home.folder());
        struct Seen
        {
            QString executed;
            QList<QPair<QString, int>> parameters;
        };
        QList<Seen> seen;
        QSet<QString> standIns; // what ran the PostgreSQL way in place of SQL Server's text
        db.setStatementObserver([&](const QString &sql, const QList<QPair<QString, int>> &parameters) {
            if (tsql->log()->delegating == 0)
                seen.append({sql, parameters});
            else
                standIns.insert(OdbcTrace::positional(sql));
        });
        const PgServer &server = EngineFixture::server();
        db.openUsing(std::move(dialect), QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=%2;"
                                                        "Initial Catalog=kx1")
                                             .arg(server.port())
                                             .arg(server.user()));
        m_trace.clear();

        // A new device, then saved with a next date of 2 March and a sale on 13 January.
        DeviceStore &devices = DeviceStore::of(db);
        const qint64 number = devices.insertNew(DayScale::placeholder(), QStringLiteral("nové"));
        DeviceRecord record;
        QVERIFY(devices.load(number, record));
        record.devicename = QStringLiteral("Čerpadlo Žďár");
        record.dates[DeviceRecord::Next] = DayScale::wallClock(QDate(2026, 3, 2));
        record.dates[DeviceRecord::Sale] = DayScale::wallClock(QDate(2026, 1, 13));
        devices.save(record, QStringLiteral("uloženo"));

        // Lists and searches, read whole in windows past the first page: many devices share a
        // next date, so the pages rest on the tie-break.
        db.beginTransaction();
        SqlQuery many(db);
        many.setSql(QStringLiteral("insert into devices(devicename,owner,nextdate,defaultdate) values (:pname,:powner,:pnext,:pnodate)"));
        for (int i = 0; i < 300; ++i) {
            many.bindText(QStringLiteral("pname"), QStringLiteral("zařízení %1").arg(i));
            many.bindText(QStringLiteral("powner"), i % 2 ? QStringLiteral("Vodárna") : QStringLiteral("Teplárna"));
            many.bindDateTime(QStringLiteral("pnext"), DayScale::wallClock(QDate(2026, 3, 2 + i % 3)));
            many.bindDateTime(QStringLiteral("pnodate"), DayScale::placeholder());
            many.executeAgain();
        }
        db.commit();
        Lexicon lexicon;
        DeviceListModel list(db, lexicon);
        list.setChunkSize(1);
        QList<ListStatement> lists;
        for (const QString &sql : listStatements(db.dialect()))
            if (!sql.contains(QLatin1String("Czech_CI_AS"))) // the test server has no such collation
                lists << sql;
        lists << DeviceSearch::statement(QStringLiteral("žďár"), devices.fieldNames(), db.dialect());
        for (const ListStatement &statement : std::as_const(lists)) {
            list.setStatement(statement);
            list.totalCount();
            while (list.canFetchMore(QModelIndex()))
                list.fetchMore(QModelIndex());
        }
        QCOMPARE(DueList::read(db, QDate(2026, 2, 25), 5).size(), 101); // the search by date
        DueList::countDue(db, QDate(2026, 2, 25), 4);

        // A contact, an attachment, a service record.
        ContactStore &contacts = ContactStore::of(db);
        const qint64 contactid = contacts.insertEmpty();
        std::optional<ContactRecord> contact = contacts.load(contactid);
        QVERIFY(contact);
        contact->firm = QStringLiteral("Vodárna Žďár");
        contacts.save(*contact);
        QTemporaryFile attached;
        QVERIFY(attached.open());
        attached.write("obsah přílohy");
        attached.flush();
        AttachmentStore &attachments = AttachmentStore::of(db);
        const qint64 attachment = attachments.add(AttachmentBinding::Device, number, attached.fileName());
        QBuffer content;
        content.open(QIODevice::WriteOnly);
        QVERIFY(attachments.writeContent(AttachmentBinding::Device, number, attachment, content));
        QCOMPARE(content.data(), QByteArray("obsah přílohy"));
        attachments.remove(AttachmentBinding::Device, number, attachment);
        ServiceRecord service;
        service.device = number;
        service.done = DayScale::wallClock(QDate(2026, 1, 13), QTime(8, 30));
        service.nextdate = DayScale::wallClock(QDate(2026, 3, 2));
        ServiceHistoryStore::of(db).add(service);

        // The device card printed for the device and its owner, and a CSV export of an ordered
        // list: what the report datasets and the read-only guard send.
        devices.load(number, record);
        record.ownerLink = QString::number(contactid);
        devices.save(record, QStringLiteral("vlastník"));
        const QString card = QStringLiteral(KX_SOURCE_DIR "/resources/shipped/reports/cs/devicecard.fr3");
        ReportTemplate report;
        QVERIFY(TemplateXml::load(card, &report, nullptr));
        const ReportRequest printed = ReportRequestBuilder::forDevice(
            card, ReportFeed::deviceList(QStringLiteral("select * from devices order by devicename")), number, 0,
            {QStringLiteral("Servis s.r.o."), QString(), QString()});
        FixedPitchMeasurer measurer;
        const std::optional<PageModel> pages = ReportRequestBuilder::pages(report, printed, &db, measurer, lexicon);
        QVERIFY(pages && pages->textsOf(0).contains(QStringLiteral("Čerpadlo Žďár")));
        QTemporaryDir exported;
        const DeviceListExport::Outcome csvOut = DeviceListExport::writeCsv(
            db, QStringLiteral("select * from devices order by devicename desc"),
            {{QStringLiteral("devicename"), QStringLiteral("název")}}, ValueText(), exported.filePath(QStringLiteral("out.csv")));
        QVERIFY2(csvOut.result == DeviceListExport::Outcome::Result::Written, qPrintable(csvOut.error));

        // An import of two devices with Czech dates.
        CsvText csv;
        QVERIFY(csv.setBytes(importFile(), nullptr));
        csv.setSeparator(QStringLiteral(";"));
        ImportStore::Request request;
        request.mapping = {{QStringLiteral("devicename"), 0}, {QStringLiteral("nextdate"), 1}, {QStringLiteral("price"), 2}};
        request.fromLine = 2;
        request.fileName = QStringLiteral("/tmp/zdroj.csv");
        request.now = DayScale::wallClock(QDate(2026, 12, 13), QTime(3, 4, 5));
        request.locale = QLocale(QLocale::Czech, QLocale::CzechRepublic);
        const ImportStore::Outcome outcome = ImportStore::of(db).import(csv, request);
        QVERIFY(!outcome.failed());
        SqlQuery imported(db);
        imported.setSql(QStringLiteral("select nextdate from devices where devicename=:pname"));
        imported.bindText(QStringLiteral("pname"), QStringLiteral("kotel"));
        imported.open();
        QVERIFY(!imported.eof());
        QCOMPARE(imported.value(0).toDateTime().date(), QDate(2026, 3, 2));

        // What SQL Server would have been sent.
        QStringList statements = tsql->log()->sqlServerTexts;
        for (const Seen &s : std::as_const(seen))
            statements << tsql->asSqlServerWrote(s.executed);
        checkGrammar(statements);
        const QStringList bad = badDateLiterals(statements);
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(u'\n')));

        // Every parameter bound as a date went as a timestamp, and nothing else did.
        QHash<QString, QList<int>> kindsOf; // positional text -> kind of each "?"
        for (const Seen &s : std::as_const(seen)) {
            QStringList names;
            const QString text = OdbcTrace::positional(s.executed, &names);
            QList<int> kinds;
            for (const QString &name : std::as_const(names)) {
                int kind = -1;
                for (const auto &[parameter, k] : s.parameters)
                    if (parameter == name)
                        kind = k;
                kinds << kind;
            }
            kindsOf.insert(text, kinds);
        }
        const QList<OdbcTrace::Binding> bindings = m_trace.bindings();
        QVERIFY2(!bindings.isEmpty(), qPrintable(QStringLiteral("nothing traced in ") + m_trace.file()));
        int datesOfTheSave = 0, datesOfTheSearch = 0, datesOfTheImport = 0;
        for (const OdbcTrace::Binding &b : bindings) {
            if (standIns.contains(b.sql))
                continue;
            // The trace cuts a long text short with "...".
            QString traced = b.sql;
            const bool cut = traced.endsWith(QLatin1String("..."));
            if (cut)
                traced.chop(3);
            auto found = kindsOf.constFind(traced);
            for (auto it = kindsOf.constBegin(); cut && found == kindsOf.constEnd() && it != kindsOf.constEnd(); ++it)
                if (it.key().startsWith(traced))
                    found = it;
            QVERIFY2(found != kindsOf.constEnd(), qPrintable(QStringLiteral("not a statement of the program: ") + b.sql));
            const int kind = found->value(b.number - 1, -1);
            const bool isDate = kind == int(SqlQuery::Kind::DateTime);
            // Qt's driver names the timestamp types by their ODBC 2 codes (SQL_C_TIMESTAMP, 11),
            // which the driver manager hands an ODBC 3 driver as SQL_C_TYPE_TIMESTAMP (93).
            const bool asTimestamp = (b.cType == QLatin1String("SQL_C_TYPE_TIMESTAMP") || b.cType == QLatin1String("SQL_C_TIMESTAMP"))
                && (b.sqlType == QLatin1String("SQL_TYPE_TIMESTAMP") || b.sqlType == QLatin1String("SQL_TIMESTAMP"));
            QVERIFY2(isDate == asTimestamp, qPrintable(QStringLiteral("parameter %1 bound as %2/%3 in: %4")
                                                           .arg(b.number)
                                                           .arg(b.cType, b.sqlType, b.sql)));
            const QString &program = found.key();
            datesOfTheSave += isDate && program.startsWith(QLatin1String("update devices"));
            datesOfTheSearch += isDate && program.contains(QLatin1String("from devices where active=1 and nextdate<?"));
            datesOfTheImport += isDate && program.startsWith(QLatin1String("insert into devices"));
        }
        QVERIFY(datesOfTheSave > 0);
        QVERIFY(datesOfTheSearch > 0);
        QVERIFY(datesOfTheImport > 0);
    }
};

QTEST_GUILESS_MAIN(TestTsqlStatements)
#include "tst_tsqlstatements.moc"
