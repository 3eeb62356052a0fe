#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class Database;

// The rows of one statement, read whole.
struct DatasetTable
{
    QStringList fields;
    QList<QVariantList> rows;

    // The field's column, compared without regard to case; -1 when there is none.
    int fieldIndex(const QString &name) const;
};

// Runs the statements of report datasets. Templates come from the shared database and from a
// download server, so their SQL may only read: every statement passes the program's one
// read-only guard (ReadOnlyStatement) before it runs and runs inside its scope.
class ReadOnlySql
{
public:
    using Parameters = QList<QPair<QString, QVariant>>; // name without ':', value

    // Why `sql` may not run as a template statement, judged from its text alone as a
    // PostgreSQL server reads it, the strictest reading (empty when it may).
    static QString refusal(const QString &sql);

    // Runs the statement read-only and returns its rows. Throws ReportError with the guard's
    // message when it is refused (or a change is being saved on a server connection) and
    // DbError when the engine fails it.
    // `onlyFields` (lower-case names), when given, are the fields whose values are read; the
    // others keep their names and stay empty (a report reads what its template shows).
    static DatasetTable fetch(Database &db, const QString &sql, const Parameters &parameters,
                              const QSet<QString> *onlyFields = nullptr);
};
