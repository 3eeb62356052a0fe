#include "db/dialect.h"

#include "db/postgresdialect.h"
#include "db/sqlitedialect.h"

#include <QRegularExpression>

std::unique_ptr<Dialect> Dialect::create(ConnectionString::Engine engine)
{
    switch (engine) {
    case ConnectionString::Engine::SQLite:
        return std::make_unique<SqliteDialect>();
    case ConnectionString::Engine::PostgreSQL:
        return std::make_unique<PostgresDialect>();
    case ConnectionString::Engine::SqlServer:
    case ConnectionString::Engine::Unknown:
        break;
    }
    return nullptr;
}

void Dialect::prepareConnection(Database &) const
{
}

bool Dialect::isValidDatabaseName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[\\w][\\w-]{0,62}$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(name).hasMatch();
}
