#pragma once

#include <QList>
#include <QPair>
#include <QString>

class SqlQuery;

// The statement behind a list: its SQL text and the text values bound to its named
// parameters. Filters and sorts are plain text; the search binds the typed words, so a word
// never changes what the statement does.
struct ListStatement
{
    QString sql;
    QList<QPair<QString, QString>> textParameters; // name without ':' and value

    ListStatement() = default;
    ListStatement(const QString &text) : sql(text) {} // NOLINT: a plain statement converts
    ListStatement(const char *text) : sql(QString::fromUtf8(text)) {}

    // The statement text without trailing blanks and semicolons, ready to be nested.
    QString nestable() const;
    // Gives the query this statement and binds its parameters.
    void applyTo(SqlQuery &query) const;
    bool operator==(const ListStatement &other) const = default;
};
