#pragma once

#include <QList>
#include <QPair>
#include <QString>

// An OLE DB style connection string: "Key=Value;Key=Value". Keys compare without regard to
// case; values keep their text. Providers: "SQLite" (Data Source = folder of the database
// files), "PostgreSQL" (Data Source = host, Port, User ID, Initial Catalog) and the SQL Server
// providers of the original program. A password is never kept in the string.
class ConnectionString
{
public:
    enum class Engine { SQLite, PostgreSQL, SqlServer, Unknown };

    static ConnectionString parse(const QString &text);

    // The string written into a new mssql.udl: the embedded database in the home's data/ folder.
    static QString embeddedDefault();

    QString value(const QString &key) const;
    bool contains(const QString &key) const;
    void setValue(const QString &key, const QString &value);
    void remove(const QString &key);
    QString toString() const;

    Engine engine() const;
    QString provider() const { return value(QStringLiteral("Provider")); }

private:
    QList<QPair<QString, QString>> m_entries;
};
