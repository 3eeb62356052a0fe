#pragma once

#include <QHash>
#include <QString>
#include <QVariantList>

class SqlQuery;
class ValueText;

// All values of a query's current row at once, typed as SqlQuery::value gives them (dates as
// QDateTime, bit columns as bool, NULL as an invalid variant), for the grid's row cache.
QVariantList rowValues(const SqlQuery &query);

// Values as `ValueText` writes them, remembering the text of every date and time it has
// written: an export formats the same few thousand days over and over, and the locale's date
// formatting is the dearest part of a row.
class RememberingValueText
{
public:
    explicit RememberingValueText(const ValueText &text)
        : m_text(text)
    {
    }

    QString format(const QVariant &value);

private:
    const ValueText &m_text;
    QHash<qint64, QString> m_dates;
};
