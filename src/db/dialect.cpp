#include "db/dialect.h"

#include "db/database.h"
#include "db/dayscale.h"
#include "db/dberror.h"
#include "db/postgresdialect.h"
#include "db/sqlitedialect.h"
#include "db/sqlserverdialect.h"
#include "db/sqlquery.h"

#include <QRegularExpression>

std::unique_ptr<Dialect> Dialect::create(ConnectionString::Engine engine)
{
    switch (engine) {
    case ConnectionString::Engine::SQLite:
        return std::make_unique<SqliteDialect>();
    case ConnectionString::Engine::PostgreSQL:
        return std::make_unique<PostgresDialect>();
    case ConnectionString::Engine::SqlServer:
        return std::make_unique<SqlServerDialect>();
    case ConnectionString::Engine::Unknown:
        break;
    }
    return nullptr;
}

void Dialect::prepareConnection(Database &) const
{
}

void Dialect::checkReadOnly(Database &, const QString &) const
{
}

void Dialect::lockSchema(Database &) const
{
}

void Dialect::lockAgainstInserts(Database &, const QString &) const
{
}

QString Dialect::sameValueCondition(const QString &column, StoredForm form, const QString &parameter) const
{
    if (form == StoredForm::NoDate)
        return column + QStringLiteral(" is null");
    return column + QStringLiteral(" = ") + parameter;
}

void Dialect::createFilledDatabase(Database &db, const QString &name,
                                   const std::function<void(Database &)> &fill) const
{
    try {
        createDatabase(db, name);
    } catch (const DbError &) {
        // Two programs starting on a new server at once: the other one made it.
        if (!databases(db).contains(name, Qt::CaseSensitive))
            throw;
    }
    // The database itself cannot be made inside a transaction; what goes into it can, so a
    // program killed half-way leaves it empty, and the next start completes it.
    useDatabase(db, name);
    Transaction transaction(db, Transaction::Lock::AtStart);
    lockSchema(db);
    fill(db);
    transaction.commit();
}

bool Dialect::isValidDatabaseName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[\\w][\\w-]{0,62}$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(name).hasMatch();
}

QString Dialect::dateLiteral(const QDateTime &value) const
{
    return u'\'' + DayScale::toStorageText(value) + u'\'';
}

QString Dialect::numberedRows(const QString &statement, const QString &columns, const QString &) const
{
    // The line break ends a line comment the statement may close with.
    return QStringLiteral("select ") + columns + QStringLiteral(", row_number() over () as kx_rownumber from (\n")
        + statement + QStringLiteral("\n) kx_rows");
}

QString Dialect::rowWindow(const QString &statement, qint64 first, int count, const QString &) const
{
    // Numbers the program makes itself, written into the text: binding them would make the
    // driver read the user's statement for placeholders (and take a cast "::text" for one).
    // No "order by kx_rownumber": the engines keep the numbered order here, and sorting again
    // would make them read every row before handing over the first.
    QString sql = QStringLiteral("select * from (") + numberedRows(statement)
        + QStringLiteral(") kx_numbered where kx_rownumber > ") + QString::number(first);
    if (count >= 0)
        sql += QStringLiteral(" limit ") + QString::number(count);
    return sql;
}

QStringList Dialect::columnsNamedIn(SqlQuery &names, const QStringList &columns)
{
    QStringList found;
    for (bool row = !names.eof(); row; row = names.next()) {
        const QString name = names.value(0).toString();
        for (const QString &column : columns)
            if (column.compare(name, Qt::CaseInsensitive) == 0)
                found << column;
    }
    return found;
}
