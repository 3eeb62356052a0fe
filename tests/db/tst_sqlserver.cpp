/*
 * Tests SQL Server support across several pieces. It checks how the provider in a connection
 * string chooses the dialect, and how a UDL string becomes an ODBC string plus a FreeTDS
 * configuration on each platform, including where the password may come from. It also checks how
 * data sources are parsed, the exact statement texts produced by SqlServerDialect and by the list,
 * export and due-list builders, the server version check, refused encryption settings and names,
 * and that the three shipped schema scripts agree. Small helpers build PasswordSource values and
 * read the column lists out of the schema scripts.
 */
#include "db/bootstrap.h"
#include "db/connectionstring.h"
#include "db/dayscale.h"
#include "db/dialect.h"
#include "db/sqlserverdialect.h"
#include "db/sqlserverodbc.h"
#include "devices/devicelistexport.h"
#include "devices/duelist.h"
#include "devices/liststatement.h"
#include "support/testhome.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace SqlServerOdbc;

namespace {
PasswordSource passwordFromEnvironment(const QString &password)
{
    // Sets both the flag and the value, so translate sees the password as coming from the
    // environment.
    PasswordSource source;
    source.environmentSet = true;
    source.fromEnvironment = password;
    return source;
}

PasswordSource noPassword()
{
    // A default PasswordSource gives no environment value and no file, so rows using it expect no
    // PWD in the ODBC string.
    return PasswordSource();
}

// Table name -> column names, from a schema script's CREATE TABLE statements.
QMap<QString, QStringList> tablesOf(const QString &script)
{
    // Worked example: "CREATE TABLE Devices (\n devicenumber int,\n name text\n);" yields
    // "devices" mapped to ["devicenumber", "name"]. The body match stops before any semicolon, and
    // the first word of each non-empty line, lower-cased, is taken as a column.
    QMap<QString, QStringList> tables;
    static const QRegularExpression create(QStringLiteral("CREATE TABLE (\\w+) \\(([^;]*)\\);"));
    for (auto it = create.globalMatch(script); it.hasNext();) {
        const auto m = it.next();
        QStringList columns;
        for (const QString &line : m.captured(2).split(u'\n')) {
            const QString t = line.trimmed();
            if (!t.isEmpty())
                columns << t.section(u' ', 0, 0).toLower();
        }
        tables.insert(m.captured(1).toLower(), columns);
    }
    return tables;
}

QString readResource(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty string and so an empty map. schemasAgree catches
    // this for the SQL Server script by requiring a devices table.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

class TestSqlServer : public QObject
{
    Q_OBJECT

private slots:
    // Every SQL Server family provider, old or new, must pick the "SQL Server" dialect. A SQLite
    // provider keeps its own dialect.
    void providersChooseTheDialect_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("dialect");
        QTest::newRow("default string") << "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
                                           "User ID=sa;Data Source=.\\sqlexpress"
                                        << "SQL Server";
        QTest::newRow("native client") << "Provider=SQLNCLI11.1;Data Source=db1" << "SQL Server";
        QTest::newRow("msoledbsql") << "Provider=MSOLEDBSQL19;Data Source=db1" << "SQL Server";
        QTest::newRow("embedded stays embedded") << "Provider=SQLite;Data Source=data" << "SQLite";
    }
    void providersChooseTheDialect()
    {
        QFETCH(QString, connection);
        QFETCH(QString, dialect);
        // QVERIFY(d) fails the row before the name is read if no dialect exists for the parsed
        // engine.
        const auto d = Dialect::create(ConnectionString::parse(connection).engine());
        QVERIFY(d);
        QCOMPARE(d->name(), dialect);
    }

    void translatesUdlToOdbc_data()
    {
        QTest::addColumn<QString>("udl");
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("odbc");
        // Each line in config must appear in the FreeTDS configuration. A line starting with "!"
        // must not appear.
        QTest::addColumn<QStringList>("config");

        const int freeTds = int(Platform::FreeTds);
        const int windows = int(Platform::WindowsDriver);
        // ".\sqlexpress" becomes host localhost and instance sqlexpress, and SSPI becomes
        // Trusted_Connection=Yes. The database is the passed kx1, and the supplied password is not
        // written because no server login is used.
        QTest::newRow("default string, Kerberos through FreeTDS")
            << "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;User ID=sa;"
               "Data Source=.\\sqlexpress"
            << freeTds << "secret"
            << "Driver=FreeTDS;Servername=@;ClientCharset=UTF-8;Database=kx1;Trusted_Connection=Yes;APP=Tarnvik"
            << QStringList{"host = localhost", "instance = sqlexpress", "encryption = request"};
        // "tcp:db1.firma.cz,1500" splits into host and port, and Initial Catalog yields to the
        // passed kx1. The password "a;b}c" is wrapped in braces with "}" doubled, giving {a;b}}c}.
        QTest::newRow("server login, port, password with separators")
            << "Provider=SQLNCLI11.1;Data Source=tcp:db1.firma.cz,1500;User ID=servis;Initial Catalog=sklad"
            << freeTds << "a;b}c"
            << "Driver=FreeTDS;Servername=@;ClientCharset=UTF-8;Database=kx1;UID=servis;PWD={a;b}}c};APP=Tarnvik"
            << QStringList{"host = db1.firma.cz", "port = 1500"};
        // Encryption asked for in the UDL becomes "require", with the system CA file and a host
        // name check.
        QTest::newRow("encryption with certificate check")
            << "Provider=MSOLEDBSQL;Data Source=db1;User ID=u;Use Encryption for Data=True" << freeTds << ""
            << "Driver=FreeTDS;Servername=@;ClientCharset=UTF-8;Database=kx1;UID=u;APP=Tarnvik"
            << QStringList{"encryption = require", "ca file = system", "check certificate hostname = yes"};
        // Trusting the server certificate keeps encryption required but writes no CA file.
        QTest::newRow("encryption, certificate trusted by the file")
            << "Provider=MSOLEDBSQL;Data Source=db1;User ID=u;Encrypt=Mandatory;Trust Server Certificate=True"
            << freeTds << "" << "Driver=FreeTDS;Servername=@;ClientCharset=UTF-8;Database=kx1;UID=u;APP=Tarnvik"
            << QStringList{"encryption = require", "!ca file"};
        QTest::newRow("encryption off")
            << "Provider=MSOLEDBSQL;Data Source=db1;User ID=u;Encrypt=no" << freeTds << ""
            << "Driver=FreeTDS;Servername=@;ClientCharset=UTF-8;Database=kx1;UID=u;APP=Tarnvik"
            << QStringList{"encryption = off", "!ca file"};
        QTest::newRow("encryption optional")
            << "Provider=MSOLEDBSQL;Data Source=db1;User ID=u;Encrypt=optional" << freeTds << ""
            << "Driver=FreeTDS;Servername=@;ClientCharset=UTF-8;Database=kx1;UID=u;APP=Tarnvik"
            << QStringList{"encryption = request", "!ca file"};
        // The Windows driver gets Server, Encrypt and TrustServerCertificate in the ODBC string
        // itself, so no FreeTDS configuration lines are expected.
        QTest::newRow("windows driver")
            << "Provider=MSOLEDBSQL;Data Source=db1\\inst,1433;User ID=u;Encrypt=yes;TrustServerCertificate=no"
            << windows << "pw"
            << "Driver={ODBC Driver 17 for SQL Server};Server=tcp:db1\\inst,1433;Encrypt=yes;TrustServerCertificate=no;"
               "Database=kx1;UID=u;PWD=pw;APP=Tarnvik"
            << QStringList{};
        // LocalDB is accepted on the Windows driver; the same string is refused for FreeTDS in
        // refusesWhatCannotWork.
        QTest::newRow("windows, LocalDB")
            << "Provider=SQLNCLI11.1;Integrated Security=SSPI;Data Source=(localdb)\\v11.0" << windows << ""
            << "Driver={ODBC Driver 17 for SQL Server};Server=(localdb)\\v11.0;Database=kx1;Trusted_Connection=Yes;"
               "APP=Tarnvik"
            << QStringList{};
    }
    void translatesUdlToOdbc()
    {
        QFETCH(QString, udl);
        QFETCH(int, platform);
        QFETCH(QString, password);
        QFETCH(QString, odbc);
        QFETCH(QStringList, config);
        // An empty password column selects noPassword, so those rows test the path with no PWD.
        const Translation t = translate(ConnectionString::parse(udl), QStringLiteral("kx1"), Platform(platform),
                                        password.isEmpty() ? noPassword() : passwordFromEnvironment(password));
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        QString expected = odbc;
        // The FreeTDS server name is generated, so the "@" in the expected string is replaced by
        // t.freeTdsServer before comparing. Rows without "@" are unaffected.
        expected.replace(u'@', t.freeTdsServer);
        QCOMPARE(t.odbc, expected);
        // The logged form must carry neither the password "pw" nor any part of "a;b}c".
        QVERIFY(!t.odbcForLog.contains(QStringLiteral("PWD=pw")) && !t.odbcForLog.contains(QStringLiteral("a;b")));
        for (const QString &line : config) {
            if (line.startsWith(u'!'))
                QVERIFY2(!t.freeTdsConfig.contains(line.mid(1)), qPrintable(t.freeTdsConfig));
            else
                QVERIFY2(t.freeTdsConfig.contains(u'\t' + line + u'\n'), qPrintable(t.freeTdsConfig));
        }
        // The password "secret" from the first row must not reach the FreeTDS configuration
        // either.
        QVERIFY(!t.freeTdsConfig.contains(QStringLiteral("secret")));
    }

    void refusesWhatCannotWork()
    {
        // LocalDB is a Windows component.
        Translation t = translate(ConnectionString::parse(QStringLiteral(
                                      "Provider=SQLNCLI11.1;Integrated Security=SSPI;Data Source=(localdb)\\v11.0")),
                                  QStringLiteral("kx1"), Platform::FreeTds, noPassword());
        QVERIFY(t.error.contains(QStringLiteral("LocalDB")));
        // A refused translation leaves the ODBC string empty.
        QVERIFY(t.odbc.isEmpty());

        // A password file others can read is refused; mode 0600 is read, its first line only.
        TestHome home;
        PasswordSource source;
        source.file = home.path(QStringLiteral("mssql-password"));
        QFile f(source.file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file has two lines so the test can show that only the first line becomes the
        // password.
        f.write("tajné heslo\nsecond line\n");
        f.close();
        // Owner read and write plus read for others is refused, and the error suggests chmod 600.
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        const ConnectionString login = ConnectionString::parse(QStringLiteral("Provider=SQLOLEDB;Data Source=db1;User ID=u"));
        t = translate(login, QStringLiteral("kx1"), Platform::FreeTds, source);
        QVERIFY(t.error.contains(QStringLiteral("chmod 600")));
        QVERIFY(t.odbc.isEmpty());
        // With owner-only permissions the same file is accepted, and its first line is wrapped in
        // braces as PWD.
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        t = translate(login, QStringLiteral("kx1"), Platform::FreeTds, source);
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        QVERIFY(t.odbc.contains(QStringLiteral("PWD={tajné heslo}")));

        // The file never gives the password: one written into mssql.udl is not used.
        t = translate(ConnectionString::parse(QStringLiteral("Provider=SQLOLEDB;Data Source=db1;User ID=u;Password=x")),
                      QStringLiteral("kx1"), Platform::FreeTds, noPassword());
        // A Password key in the UDL itself is ignored when no other source gives a password.
        QVERIFY(!t.odbc.contains(QStringLiteral("PWD")));
    }

    void parsesDataSources_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("instance");
        QTest::addColumn<int>("port");
        // A missing port reads as 0 and a missing instance as an empty string. "." and "(local)"
        // both mean localhost.
        QTest::newRow("this computer's express") << ".\\sqlexpress" << "localhost" << "sqlexpress" << 0;
        QTest::newRow("(local)") << "(local)" << "localhost" << "" << 0;
        QTest::newRow("tcp with port") << "tcp:10.0.0.5,1433" << "10.0.0.5" << "" << 1433;
        QTest::newRow("instance and port") << "srv\\SKLAD,1500" << "srv" << "SKLAD" << 1500;
    }
    void parsesDataSources()
    {
        QFETCH(QString, source);
        const ServerAddress a = parseDataSource(source);
        QTEST(a.host, "host");
        QTEST(a.instance, "instance");
        QTEST(a.port, "port");
    }

    void statementTexts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("identity check") << SqlServerDialect::identCurrentStatement(QStringLiteral("devices"))
                                        << "select ident_current ('devices') as lastidentity";
        QTest::newRow("new key of this session") << SqlServerDialect::insertedKeyStatement()
                                                 << "select cast(@@IDENTITY as bigint)";
        // The table name and seed value are pasted into the text unquoted;
        // namesArePlainBeforeTheyArePasted checks which names are refused.
        QTest::newRow("reseed") << SqlServerDialect::reseedStatement(QStringLiteral("devicesattachments"), 0)
                                << "DBCC CHECKIDENT (devicesattachments,RESEED,0)";
        QTest::newRow("reseed to n") << SqlServerDialect::reseedStatement(QStringLiteral("devices"), 57)
                                     << "DBCC CHECKIDENT (devices,RESEED,57)";
        QTest::newRow("shrink") << SqlServerDialect::shrinkStatement(QStringLiteral("kx1"))
                                << "DBCC SHRINKDATABASE (kx1)";
        QTest::newRow("databases") << SqlServerDialect::databasesStatement() << "SELECT name FROM sys.databases";
        QTest::newRow("table exists") << SqlServerDialect::tableExistsStatement()
                                      << "select * from INFORMATION_SCHEMA.TABLES where TABLE_NAME=:ptablename";
        QTest::newRow("column exists")
            << SqlServerDialect::columnExistsStatement()
            << "select count(*) from sys.columns where Name =:pname and OBJECT_ID = OBJECT_ID(:ptablename)";
        QTest::newRow("version") << SqlServerDialect::versionStatement() << "SELECT @@VERSION";
        QTest::newRow("server information")
            << SqlServerDialect::serverInformationStatements().join(u'|')
            << "SELECT Concat (@@SERVERNAME+char(13)+char(13),@@VERSION)|select @@servername+char(13)+@@version";
        QTest::newRow("date settings") << SqlServerDialect::dateSettingsStatements().join(u'|')
                                       << "SET DATEFIRST 1|SET DATEFORMAT dmy";
        QTest::newRow("database information")
            << SqlServerDialect::databaseInformationStatement()
            << "SELECT database_name = DB_NAME(database_id),log_size_mb = CAST(SUM(CASE WHEN type_desc = 'LOG' THEN size "
               "END) * 8. / 1024 AS DECIMAL(8,2)),\nrow_size_mb = CAST(SUM(CASE WHEN type_desc = 'ROWS' THEN size END) * 8. "
               "/ 1024 AS DECIMAL(8,2)),total_size_mb = CAST(SUM(size) * 8. / 1024 AS DECIMAL(8,2)) FROM sys.master_files "
               "WITH(NOWAIT) \nWHERE database_id = DB_ID() GROUP BY database_id";
        // Outside LocalDB the statement is a plain create. For LocalDB the data file is placed in
        // the given folder and named after the database, so "/opt/kx" and kx1 give
        // "/opt/kx/kx1.mdf".
        QTest::newRow("create database")
            << SqlServerDialect::createDatabaseStatement(QStringLiteral("kx1"),
                                                         QStringLiteral("Provider=SQLOLEDB.1;Data Source=.\\sqlexpress"),
                                                         QStringLiteral("/opt/kx"))
            << "create database kx1";
        QTest::newRow("create database on LocalDB")
            << SqlServerDialect::createDatabaseStatement(
                   QStringLiteral("kx1"), QStringLiteral("Provider=SQLNCLI11.1;Data Source=(LocalDB)\\v11.0"),
                   QStringLiteral("/opt/kx"))
            << "create database kx1 on (name='kx1', filename='/opt/kx/kx1.mdf')";
        SqlServerDialect d;
        // selectFirstRow puts "top 1" before the column and appends the rest of the text
        // unchanged.
        QTest::newRow("first row") << d.selectFirstRow(QStringLiteral("devicenumber"),
                                                       QStringLiteral("from devices order by devicenumber DESC"))
                                   << "select top 1 devicenumber from devices order by devicenumber DESC";
        QTest::newRow("upgrade column") << d.addColumnStatement(QStringLiteral("devices"), QStringLiteral("externallink"),
                                                                QStringLiteral("nvarchar(4000)"))
                                        << "alter table devices add externallink nvarchar(4000)";
        // SQL Server allows order by in a derived table only with TOP or OFFSET, so "offset 0
        // rows" is appended to keep an ordered statement usable inside another select.
        QTest::newRow("counted statement") << d.derivedTable(QStringLiteral("select * from devices order by nextdate"))
                                           << "select * from devices order by nextdate\noffset 0 rows";
        // The CSV export keeps only the written columns of the list's statement. The outer
        // select of an ordered list follows the statement's order by its row numbers: SQL
        // Server keeps no order of a derived table by itself.
        const QList<CsvExport::Column> columns{{QStringLiteral("devicename"), QStringLiteral("název")},
                                               {QStringLiteral("nextdate"), QStringLiteral("příští")}};
        // The trailing semicolon is dropped and the order by moves into row_number, which the
        // outer select orders by. The kept columns are double-quoted in the order given.
        QTest::newRow("export columns, ordered statement")
            << DeviceListExport::projected(d, QStringLiteral("select * from devices order by nextdate DESC;"), columns).sql
            << "select \"devicename\",\"nextdate\" from (\nselect kx_rows.*, row_number() over (order by kx_rows.nextdate "
               "DESC) as kx_rownumber from (\nselect * from devices\n) kx_rows\n) kx_rows order by kx_rownumber";
        // Without an order by, the statement is wrapped as it is, with no row numbers.
        QTest::newRow("export columns, unordered statement")
            << DeviceListExport::projected(d, QStringLiteral("select * from devices where active=1"), columns).sql
            << "select \"devicename\",\"nextdate\" from (\nselect * from devices where active=1\n) kx_rows";
        // The rows are numbered by the statement's own keys and then the device number, outside
        // the statement: pages neither repeat nor skip rows the order leaves tied.
        QTest::newRow("list window, ordered statement")
            << d.rowWindow(QStringLiteral("select * from devices where active=1 order by nextdate,devicenumber ASC;"), 60, 30,
                           QStringLiteral("\"devicenumber\""))
            << "select top (30) * from (select kx_rows.*, row_number() over (order by kx_rows.nextdate, "
               "kx_rows.devicenumber ASC, kx_rows.\"devicenumber\") as kx_rownumber from (\nselect * from devices where "
               "active=1\n) kx_rows) kx_numbered where kx_rownumber > 60 order by kx_rownumber";
        // Offset and count become "kx_rownumber > offset" and "top (count)": in the row above, 60
        // and 30 give rows 61 to 90, and here 0 and 128 give rows 1 to 128. The collate clause
        // stays attached to its key.
        QTest::newRow("list window, title order with collation")
            << d.rowWindow(QStringLiteral("select * from devices order by [devicename] collate Czech_CI_AS desc"), 0, 128,
                           QStringLiteral("\"devicenumber\""))
            << "select top (128) * from (select kx_rows.*, row_number() over (order by kx_rows.[devicename] collate "
               "Czech_CI_AS desc, kx_rows.\"devicenumber\") as kx_rownumber from (\nselect * from devices\n) kx_rows) "
               "kx_numbered where kx_rownumber > 0 order by kx_rownumber";
        // A count of -1 writes no top clause at all. "order by" inside a string literal is not
        // taken for an order clause, so only the device number orders the rows.
        QTest::newRow("list window, unordered statement")
            << d.rowWindow(QStringLiteral("select * from devices where note='order by'"), 0, -1, QStringLiteral("\"devicenumber\""))
            << "select * from (select kx_rows.*, row_number() over (order by kx_rows.\"devicenumber\") as kx_rownumber from (\n"
               "select * from devices where note='order by'\n) kx_rows) kx_numbered where kx_rownumber > 0 order by "
               "kx_rownumber";
        // Keys only the statement can name stay inside it.
        QTest::newRow("list window, order by an expression")
            << d.rowWindow(QStringLiteral("select d.* from devices d order by coalesce(d.owner,''), 2"), 0, 10,
                           QStringLiteral("\"devicenumber\""))
            << "select top (10) * from (select kx_rows.*, row_number() over (order by (select null)) as kx_rownumber from (\n"
               "select d.* from devices d order by coalesce(d.owner,''), 2\noffset 0 rows\n) kx_rows) kx_numbered where "
               "kx_rownumber > 0 order by kx_rownumber";
        // The wall-clock value is written as an ISO text with milliseconds, in single quotes.
        QTest::newRow("date literal") << d.dateLiteral(DayScale::wallClock(QDate(2026, 3, 2), QTime(7, 5, 9, 460)))
                                      << "'2026-03-02T07:05:09.460'";
        QString nextDefault;
        // columnDefaults is searched for the nextdate column, and its literal is compared as plain
        // text.
        for (const DatabaseBootstrap::ColumnDefault &c : DatabaseBootstrap::columnDefaults(d))
            if (c.column == QLatin1String("nextdate"))
                nextDefault = c.literal;
        QTest::newRow("no-date placeholder as a column default") << nextDefault << "'1899-12-31T09:17:23.460'";
        // The week runs from the first date inclusive to the second date exclusive and is ordered
        // by nextdate and then devicenumber, with all dates written as quoted literals.
        QTest::newRow("due week")
            << DueList::weekStatement(d, QDate(2026, 1, 13), QDate(2026, 1, 20))
            << "select * from devices where active=1 and nextdate>='2026-01-13T00:00:00.000' and "
               "nextdate<'2026-01-20T00:00:00.000' and (decommission is null or decommission<='1900-01-09T00:00:00.000' "
               "or decommission>='2026-01-14T00:00:00.000') order by nextdate,devicenumber ASC";
        QTest::newRow("server version") << SqlServerDialect::productVersionStatement()
                                        << "SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128))";
    }
    void statementTexts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void serverVersions_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("supported");
        // Version texts whose major number is 11 or more pass here, while 10.50 fails. An empty
        // text and a text with no number are refused too.
        QTest::newRow("2008 R2") << "10.50.6000.34" << false;
        QTest::newRow("2012") << "11.0.2100.60" << true;
        QTest::newRow("2022") << "16.0.1000.6" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("not a number") << "Microsoft SQL Server" << false;
    }
    void serverVersions()
    {
        QFETCH(QString, version);
        QTEST(SqlServerDialect::isSupportedVersion(version), "supported");
    }

    // What FreeTDS cannot do is refused, never quietly weakened.
    void encryptionFreeTdsCannotHonourIsRefused_data()
    {
        // A value FreeTDS cannot honour, whether the known "strict" or an unknown word, must be
        // refused, and the error must quote the Encrypt setting.
        QTest::addColumn<QString>("udl");
        QTest::addColumn<QString>("error");
        QTest::newRow("strict") << "Provider=MSOLEDBSQL;Data Source=db1;User ID=u;Encrypt=strict" << "Encrypt=strict";
        QTest::newRow("unknown word") << "Provider=MSOLEDBSQL;Data Source=db1;User ID=u;Encrypt=always" << "Encrypt=always";
    }
    void encryptionFreeTdsCannotHonourIsRefused()
    {
        QFETCH(QString, udl);
        QFETCH(QString, error);
        const Translation t = translate(ConnectionString::parse(udl), QStringLiteral("kx1"), Platform::FreeTds, noPassword());
        QVERIFY2(t.error.contains(error), qPrintable(t.error));
        // A refusal produces neither an ODBC string nor any FreeTDS configuration.
        QVERIFY(t.odbc.isEmpty());
        QVERIFY(t.freeTdsConfig.isEmpty());
    }

    void namesArePlainBeforeTheyArePasted()
    {
        // Names containing ";" or ")" must make these builders throw an exception derived from
        // std::exception instead of returning text.
        QVERIFY_THROWS_EXCEPTION(std::exception, SqlServerDialect::reseedStatement(QStringLiteral("devices;drop table x"), 1));
        QVERIFY_THROWS_EXCEPTION(std::exception, SqlServerDialect::shrinkStatement(QStringLiteral("kx1) drop")));
    }

    // The three schema scripts make the same tables with the same columns in the same order.
    void schemasAgree()
    {
        // The scripts are read from Qt resources, so the test needs no files on disk.
        const auto sqlite = tablesOf(readResource(QStringLiteral(":/shipped/sql/sqlite/kx.sql")));
        const auto postgres = tablesOf(readResource(QStringLiteral(":/shipped/sql/postgresql/kx.sql")));
        const auto sqlServer = tablesOf(readResource(QStringLiteral(":/shipped/sql/sqlserver/kx.sql")));
        // Without this check, three unreadable scripts would give three empty maps that compare
        // equal.
        QVERIFY(sqlServer.contains(QStringLiteral("devices")));
        QCOMPARE(sqlServer.keys(), sqlite.keys());
        // PostgreSQL is checked table by table over the SQL Server table names, and column order
        // counts because QStringList equality is ordered.
        for (const QString &table : sqlServer.keys()) {
            QCOMPARE(sqlServer.value(table), sqlite.value(table));
            QCOMPARE(sqlServer.value(table), postgres.value(table));
        }
        const QString script = readResource(QStringLiteral(":/shipped/sql/sqlserver/kx.sql"));
        // The SQL Server script must use an IDENTITY key and varbinary(max), and must have no line
        // starting with GO, which is a batch separator for client tools and not server syntax.
        QVERIFY(script.contains(QStringLiteral("devicenumber int IDENTITY(1,1) PRIMARY KEY")));
        QVERIFY(script.contains(QStringLiteral("filedata varbinary(max)")));
        QVERIFY(!script.contains(QStringLiteral("\nGO")));
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestSqlServer)
#include "tst_sqlserver.moc"
