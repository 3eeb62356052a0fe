#pragma once

#include <QIODevice>
#include <QList>
#include <QString>
#include <functional>

class SqlQuery;
class ValueText;

// The device list as CSV, the grid's visible columns in its order: UTF-8 with a byte-order
// mark, CR LF after every line. Line 1 holds the captions joined by ";"; each further line
// holds, for every column, the value in double quotes (inner quotes doubled) unless it is
// NULL, followed by ";" — the last column included.
namespace CsvExport {

struct Column
{
    QString field;
    QString caption;
};

QString quoted(const QString &value);

// Walks `query` from its first row to its last; a forward-only query must still stand where
// it opened. `progress` (optional) gets each row's index.
void write(SqlQuery &query, const QList<Column> &columns, const ValueText &text, QIODevice &out,
           const std::function<void(int)> &progress = {});

} // namespace CsvExport
