#include "db/sqlserverdialect.h"

#include "base/filefailure.h"

#include "db/database.h"
#include "db/dberror.h"
#include "db/sqlquery.h"
#include "db/sqlserverodbc.h"
#include "db/titlesort.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDriver>
#include <optional>

namespace {
// Table and column names come from the program, never from the person; still, only plain
// names are pasted into statements.
QString checkedName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,127}$"));
    if (!plain.match(name).hasMatch())
        throw DbError(QStringLiteral("\"%1\" is not a valid table or column name.").arg(name), QStringLiteral("ESqlError"));
    return name;
}

qint64 singleNumber(Database &db, const QString &sql)
{
    SqlQuery q(db);
    q.setSql(sql);
    q.open();
    return q.isEmpty() ? 0 : q.value(0).toLongLong();
}

// FreeTDS reads TLS settings from its configuration file only: the program writes its own,
// named by FREETDSCONF, beside the database settings of the home. It holds no password.
void writeFreeTdsConfig(const Database &owner, const QString &text)
{
    const QString file = owner.homeFolder() + QStringLiteral("/freetds.conf");
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit())
        throw DbError(QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(file)),
                      QStringLiteral("EConnectionError"));
    qputenv("FREETDSCONF", QFile::encodeName(file));
}
} // namespace

void SqlServerDialect::configure(QSqlDatabase &db, const ConnectionString &cs, Database &owner,
                                 const QString &databaseName, bool) const
{
    const SqlServerOdbc::Translation t = SqlServerOdbc::translate(
        cs, databaseName, SqlServerOdbc::currentPlatform(), SqlServerOdbc::PasswordSource::current());
    if (!t.error.isEmpty())
        throw DbError(t.error, QStringLiteral("EConnectionError"));
    if (!t.freeTdsConfig.isEmpty())
        writeFreeTdsConfig(owner, t.freeTdsConfig);
    db.setDatabaseName(t.odbc);
    bool ok = false;
    int timeout = cs.value(QStringLiteral("Connect Timeout")).toInt(&ok);
    if (!ok || timeout <= 0)
        timeout = 15;
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(timeout));
}

QStringList SqlServerDialect::dateSettingsStatements()
{
    return {QStringLiteral("SET DATEFIRST 1"), QStringLiteral("SET DATEFORMAT dmy")};
}

QString SqlServerDialect::productVersionStatement()
{
    return QStringLiteral("SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128))");
}

bool SqlServerDialect::isSupportedVersion(const QString &productVersion)
{
    bool ok = false;
    const int major = productVersion.section(u'.', 0, 0).trimmed().toInt(&ok);
    return ok && major >= minimumMajorVersion;
}

QString SqlServerDialect::productVersion(Database &db) const
{
    SqlQuery version(db);
    version.setSql(productVersionStatement());
    version.open();
    return version.isEmpty() ? QString() : version.value(0).toString();
}

void SqlServerDialect::prepareConnection(Database &db) const
{
    // Paging (OFFSET, row_number() windows), Concat and the catalog views the program reads
    // need SQL Server 2012; an older server is refused here rather than failing later on.
    const QString product = productVersion(db);
    if (!isSupportedVersion(product)) {
        db.close();
        throw DbError(failureMessage(SqlServerDialect::tooOldMessage).arg(product.isEmpty() ? QStringLiteral("?") : product),
                      QStringLiteral("EConnectionError"));
    }
    // Every connection, the first and each one after a change of database, works with the
    // same session: a reconnect starts a new session without the settings of the last one.
    for (const QString &sql : sessionStatements())
        db.execute(sql);
}

void SqlServerDialect::applyDateSettings(Database &) const
{
}

QString SqlServerDialect::reachVersion(const QString &homeFolder, const QString &connectionString)
{
    // The administrative database, which every server has, without the session set-up and its
    // version check: the version is what is asked.
    class VersionOnly : public SqlServerDialect
    {
    public:
        void prepareConnection(Database &) const override {}
    };
    ConnectionString cs = ConnectionString::parse(connectionString);
    cs.remove(QStringLiteral("Initial Catalog"));
    Database db(homeFolder);
    try {
        db.openUsing(std::make_unique<VersionOnly>(), cs.toString());
        return VersionOnly().productVersion(db);
    } catch (const DbError &) {
        return QString();
    }
}

QString SqlServerDialect::dateLiteral(const QDateTime &value) const
{
    return u'\'' + value.date().toString(QStringLiteral("yyyy-MM-dd")) + u'T'
        + value.time().toString(QStringLiteral("HH:mm:ss.zzz")) + u'\'';
}

QString SqlServerDialect::databasesStatement()
{
    return QStringLiteral("SELECT name FROM sys.databases");
}

QStringList SqlServerDialect::databases(Database &db) const
{
    SqlQuery q(db);
    q.setSql(databasesStatement());
    q.open();
    QStringList names;
    for (bool ok = q.first(); ok; ok = q.next())
        names << q.value(0).toString();
    return names;
}

QString SqlServerDialect::createDatabaseStatement(const QString &name, const QString &connectionString,
                                                  const QString &programFolder)
{
    if (!connectionString.toLower().contains(QLatin1String("ource=(localdb)")))
        return QStringLiteral("create database ") + name;
    QString folder = QDir::toNativeSeparators(programFolder);
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    folder.replace(u'\'', QStringLiteral("''"));
    return QStringLiteral("create database ") + name + QStringLiteral(" on (name='") + name + QStringLiteral("', filename='")
        + folder + name + QStringLiteral(".mdf')");
}

void SqlServerDialect::createDatabase(Database &db, const QString &name) const
{
    if (!isValidDatabaseName(name))
        throw DbError(QStringLiteral("\"%1\" is not a valid database name.").arg(name));
    db.execute(createDatabaseStatement(name, db.connectionString(), db.homeFolder()));
}


void SqlServerDialect::executeBatch(Database &db, const QString &script) const
{
    db.execute(script);
}

QString SqlServerDialect::identCurrentStatement(const QString &table)
{
    return QStringLiteral("select ident_current ('") + checkedName(table) + QStringLiteral("') as lastidentity");
}

qint64 SqlServerDialect::identCurrent(Database &db, const QString &table, const QString &) const
{
    return singleNumber(db, identCurrentStatement(table));
}

QString SqlServerDialect::insertedKeyStatement()
{
    // SCOPE_IDENTITY() belongs to the batch that inserted, and every statement here is a batch
    // of its own, so it would read NULL; @@IDENTITY is this session's own last key (the tables
    // have no triggers that could insert elsewhere), never another installation's.
    return QStringLiteral("select cast(@@IDENTITY as bigint)");
}

qint64 SqlServerDialect::insertedKey(Database &db, const QString &, const QString &) const
{
    return singleNumber(db, insertedKeyStatement());
}

QString SqlServerDialect::reseedStatement(const QString &table, qint64 n)
{
    return QStringLiteral("DBCC CHECKIDENT (") + checkedName(table) + QStringLiteral(",RESEED,") + QString::number(n)
        + u')';
}

void SqlServerDialect::reseed(Database &db, const QString &table, const QString &, qint64 n) const
{
    db.execute(reseedStatement(table, n));
}

QString SqlServerDialect::shrinkStatement(const QString &database)
{
    if (!isValidDatabaseName(database))
        throw DbError(QStringLiteral("\"%1\" is not a valid database name.").arg(database));
    return QStringLiteral("DBCC SHRINKDATABASE (") + database + u')';
}

void SqlServerDialect::shrink(Database &db) const
{
    db.execute(shrinkStatement(db.currentDatabase()));
}

QString SqlServerDialect::selectFirstRow(const QString &columns, const QString &rest) const
{
    return QStringLiteral("select top 1 ") + columns + u' ' + rest;
}

QString SqlServerDialect::tableExistsStatement()
{
    return QStringLiteral("select * from INFORMATION_SCHEMA.TABLES where TABLE_NAME=:ptablename");
}

bool SqlServerDialect::tableExists(Database &db, const QString &table) const
{
    SqlQuery q(db);
    q.setSql(tableExistsStatement());
    q.bindText(QStringLiteral("ptablename"), table);
    q.open();
    return !q.isEmpty();
}

QString SqlServerDialect::columnExistsStatement()
{
    return QStringLiteral("select count(*) from sys.columns where Name =:pname and OBJECT_ID = OBJECT_ID(:ptablename)");
}

bool SqlServerDialect::columnExists(Database &db, const QString &column, const QString &table) const
{
    SqlQuery q(db);
    q.setSql(columnExistsStatement());
    q.bindText(QStringLiteral("pname"), column);
    q.bindText(QStringLiteral("ptablename"), table);
    q.open();
    return q.value(0).toInt() > 0;
}

QString SqlServerDialect::addColumnStatement(const QString &table, const QString &column,
                                             const QString &sqlServerType) const
{
    return QStringLiteral("alter table ") + table + QStringLiteral(" add ") + column + u' ' + sqlServerType;
}

QString SqlServerDialect::columnsWithoutDefaultStatement()
{
    return QStringLiteral("select name from sys.columns where object_id = OBJECT_ID(:ptablename) and default_object_id = 0");
}

QString SqlServerDialect::columnDefaultStatement(const QString &table, const QString &column, const QString &literal)
{
    return QStringLiteral("alter table ") + checkedName(table) + QStringLiteral(" add constraint df_") + table + u'_'
        + checkedName(column) + QStringLiteral(" default ") + literal + QStringLiteral(" for ") + column;
}

QStringList SqlServerDialect::columnsWithoutDefault(Database &db, const QString &table, const QStringList &columns) const
{
    SqlQuery q(db);
    q.setSql(columnsWithoutDefaultStatement());
    q.bindText(QStringLiteral("ptablename"), table);
    q.open();
    return columnsNamedIn(q, columns);
}

void SqlServerDialect::setColumnDefaults(Database &db, const QString &table,
                                         const QList<QPair<QString, QString>> &columns) const
{
    for (const auto &[column, literal] : columns)
        db.execute(columnDefaultStatement(table, column, literal));
}

QString SqlServerDialect::versionStatement()
{
    return QStringLiteral("SELECT @@VERSION");
}

QString SqlServerDialect::versionText(Database &db) const
{
    SqlQuery q(db);
    q.setSql(versionStatement());
    q.open();
    return q.value(0).toString();
}

QStringList SqlServerDialect::serverInformationStatements()
{
    return {QStringLiteral("SELECT Concat (@@SERVERNAME+char(13)+char(13),@@VERSION)"),
            QStringLiteral("select @@servername+char(13)+@@version")};
}

QString SqlServerDialect::serverInformation(Database &db) const
{
    const QStringList statements = serverInformationStatements();
    try {
        SqlQuery q(db);
        q.setSql(statements.at(0));
        q.open();
        return q.value(0).toString();
    } catch (const DbError &) {
        // Servers before 2012 have no Concat.
        SqlQuery q(db);
        q.setSql(statements.at(1));
        q.open();
        return q.value(0).toString();
    }
}

QString SqlServerDialect::databaseInformationStatement()
{
    return QStringLiteral(
        "SELECT database_name = DB_NAME(database_id),log_size_mb = CAST(SUM(CASE WHEN type_desc = 'LOG' THEN size END) * 8. "
        "/ 1024 AS DECIMAL(8,2)),\n"
        "row_size_mb = CAST(SUM(CASE WHEN type_desc = 'ROWS' THEN size END) * 8. / 1024 AS DECIMAL(8,2)),total_size_mb = "
        "CAST(SUM(size) * 8. / 1024 AS DECIMAL(8,2)) FROM sys.master_files WITH(NOWAIT) \n"
        "WHERE database_id = DB_ID() GROUP BY database_id");
}

QList<QPair<QString, QString>> SqlServerDialect::databaseInformation(Database &db) const
{
    SqlQuery q(db);
    q.setSql(databaseInformationStatement());
    q.open();
    QList<QPair<QString, QString>> entries;
    if (q.isEmpty())
        return entries;
    for (int i = 0; i < q.fieldCount(); ++i)
        entries.append({q.fieldName(i), q.value(i).toString()});
    return entries;
}

QString SqlServerDialect::columnAsText(const QString &column) const
{
    return QStringLiteral("coalesce(cast(") + column + QStringLiteral(" as nvarchar(max)),'')");
}

QString SqlServerDialect::textCollation(Database &, const QLocale &locale) const
{
    // Case-insensitive, accent-sensitive collations of the languages the program ships or
    // is likely to be translated into; others sort by the database's own collation.
    switch (locale.language()) {
    case QLocale::Czech:
        return QStringLiteral("Czech_CI_AS");
    case QLocale::Slovak:
        return QStringLiteral("Slovak_CI_AS");
    case QLocale::Polish:
        return QStringLiteral("Polish_CI_AS");
    case QLocale::Hungarian:
        return QStringLiteral("Hungarian_CI_AS");
    case QLocale::German:
        return QStringLiteral("Latin1_General_CI_AS");
    default:
        return QString();
    }
}

QString SqlServerDialect::derivedTable(const QString &statement) const
{
    // Transact-SQL refuses "order by" inside a derived table unless it also pages; "offset 0
    // rows" pages without leaving anything out. The line break ends a closing line comment.
    QString sql = statement.trimmed();
    while (sql.endsWith(u';'))
        sql = sql.chopped(1).trimmed();
    if (TitleSort::hasOrderBy(sql, SqlLexer::Dialect::SqlServer))
        sql += QStringLiteral("\noffset 0 rows");
    return sql;
}

namespace {
// The sort keys of a statement's own trailing "order by", each a plain or quoted column name
// with an optional collation and direction, as they read from outside the statement
// ("kx_rows.nextdate DESC"); nothing when a key is anything else (an expression, a position,
// a table's alias), which only the statement itself can name.
std::optional<QStringList> outsideSortKeys(const QString &statement, const QString &withoutOrder)
{
    static const QRegularExpression orderBy(QStringLiteral("^\\s*order\\s+by\\s+"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plainKey(
        QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*|\"[^\"]+\"|\\[[^\\]]+\\])(\\s+collate\\s+[A-Za-z0-9_]+)?"
                       "(\\s+(?:asc|desc))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    QString keys = statement.mid(withoutOrder.size());
    const QRegularExpressionMatch head = orderBy.match(keys);
    if (!head.hasMatch())
        return std::nullopt;
    keys = keys.mid(head.capturedEnd());
    QStringList outside;
    for (const QString &key : keys.split(u',')) {
        const QRegularExpressionMatch m = plainKey.match(key);
        if (!m.hasMatch())
            return std::nullopt;
        outside << QStringLiteral("kx_rows.") + m.captured(1) + m.captured(2) + m.captured(3);
    }
    return outside;
}
} // namespace

QString SqlServerDialect::numberedRows(const QString &statement, const QString &columns, const QString &uniqueKey) const
{
    QString sql = statement.trimmed();
    while (sql.endsWith(u';'))
        sql = sql.chopped(1).trimmed();
    QStringList keys;
    QString inner = sql;
    const std::optional<QStringList> outside = TitleSort::hasOrderBy(sql)
        ? outsideSortKeys(sql, TitleSort::withoutOrder(sql))
        : std::optional<QStringList>(QStringList());
    if (outside) {
        inner = TitleSort::withoutOrder(sql).trimmed();
        keys = *outside;
        if (!uniqueKey.isEmpty())
            keys << QStringLiteral("kx_rows.") + uniqueKey;
    } else {
        // Keys only the statement can name: it keeps its order, and the rows are numbered as
        // they come out of it.
        inner = derivedTable(sql);
    }
    const QString over = keys.isEmpty() ? QStringLiteral("(select null)") : keys.join(QStringLiteral(", "));
    return QStringLiteral("select ") + columns + QStringLiteral(", row_number() over (order by ") + over
        + QStringLiteral(") as kx_rownumber from (\n") + inner + QStringLiteral("\n) kx_rows");
}

QString SqlServerDialect::rowWindow(const QString &statement, qint64 first, int count, const QString &uniqueKey) const
{
    QString sql = QStringLiteral("select ");
    if (count >= 0)
        sql += QStringLiteral("top (") + QString::number(count) + QStringLiteral(") ");
    return sql + QStringLiteral("* from (") + numberedRows(statement, QStringLiteral("kx_rows.*"), uniqueKey)
        + QStringLiteral(") kx_numbered where kx_rownumber > ") + QString::number(first) + QStringLiteral(" order by kx_rownumber");
}

QString SqlServerDialect::sameValueCondition(const QString &column, StoredForm form, const QString &parameter) const
{
    // datetime keeps thirds of a millisecond; what was read came rounded to whole ones.
    if (form == StoredForm::Date)
        return QStringLiteral("cast(%1 as datetime2(3)) = cast(%2 as datetime2(3))").arg(column, parameter);
    return Dialect::sameValueCondition(column, form, parameter);
}

void SqlServerDialect::lockAgainstInserts(Database &db, const QString &table) const
{
    // An update lock on the whole table until the transaction ends: inserts wait for it,
    // readers do not.
    db.execute(QStringLiteral("select top 0 1 from [") + QString(table).replace(u']', QStringLiteral("]]"))
               + QStringLiteral("] with (updlock, tablock, holdlock)"));
}

QString SqlServerDialect::columnType(ColumnType type) const
{
    switch (type) {
    case ColumnType::Key:
        return QStringLiteral("id int IDENTITY(1,1) PRIMARY KEY");
    case ColumnType::Date:
        return QStringLiteral("datetime");
    case ColumnType::Number:
        return QStringLiteral("float");
    case ColumnType::ShortText:
        return QStringLiteral("nvarchar(255)");
    case ColumnType::LongText:
        return QStringLiteral("nvarchar(max)");
    }
    return {};
}
