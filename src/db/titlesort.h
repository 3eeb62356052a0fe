#pragma once

#include "db/sqllexer.h"

#include <QString>

// Sorting a list's statement by a clicked column title; every grid that sorts by its titles
// uses it. The statement is read as the engine reads it (SqlLexer; SQLite's reading unless told). The statement is read through a copy with ASCII letters lower-cased, of the same
// length, so positions found in the copy cut the original text: string literals, quoted names
// and the rest keep their letters as written.
//
// The direction comes from the words "asc" and "desc" anywhere in the statement, conditions
// included: "asc" alone gives desc, "desc" alone asc, both or neither asc. The old sort keys
// after the statement's own "order by" (outside literals, comments and brackets) are cut off
// and the clicked field appended with the direction; a statement without one gets it, after
// any trailing ";" is dropped.
namespace TitleSort {

QString direction(const QString &statement);

// Whether the statement has an "order by" of its own (outside literals, comments and brackets).
bool hasOrderBy(const QString &statement, SqlLexer::Dialect dialect = SqlLexer::Dialect::SQLite);

// The statement without its own trailing "order by" and sort keys, for counting its rows;
// the statement as it stands where anything but sort keys follows them (limit, offset,
// fetch, a locking clause, a parameter, a bracket or ";").
QString withoutOrder(const QString &statement, SqlLexer::Dialect dialect = SqlLexer::Dialect::SQLite);

// `collation`, when not empty, is written after the field ("collate <name>") so text sorts by
// the language's alphabet; give none for dates and numbers.
QString sorted(const QString &statement, const QString &field, const QString &collation = QString(),
              SqlLexer::Dialect dialect = SqlLexer::Dialect::SQLite);

} // namespace TitleSort
