#pragma once

#include "reports/reporttemplate.h"

#include <QList>
#include <QDate>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QVariant>

// One piece of a text with [expressions]: literal text, or what one pair of brackets names.
struct ExpressionPart
{
    enum class Kind {
        Literal,    // text as it stands
        Field,      // [dataset."field"]
        Variable,   // [firm], [address], [shop]
        Page,       // [Page#]
        TotalPages, // [TotalPages#]
        Date,       // [Date], and [Date+N] / [Date-N]: N days from today
        Time,       // [Time]
        Line,       // [Line#]: the row's number in its band, from 1
        Aggregate   // [SUM(dataset."field")], COUNT, MIN, MAX, AVG
    };
    enum class Function { Sum, Count, Min, Max, Avg };

    Kind kind = Kind::Literal;
    QString text;    // the literal, the variable's name, or the bracket's whole content
    QString dataset; // fields and aggregates
    QString field;   // fields and aggregates (empty for COUNT(dataset))
    Function function = Function::Sum;
    int days = 0; // [Date+N]
};

// A text with expressions in square brackets, parsed once. Text outside brackets is literal;
// a "[" without its "]" is literal too. Inside, a field is written dataset."field" (the
// quotes may be left out when the name has no spaces), the aggregates as FUNC(dataset."field").
class ReportExpression
{
public:
    // False with `error` set when a bracket's content names nothing we know how to read
    // (the reason names the bracket). Whether a dataset, field or variable exists is checked
    // when the report runs, against the datasets it has.
    static bool parse(const QString &text, ReportExpression *result, QString *error);

    const QList<ExpressionPart> &parts() const { return m_parts; }
    bool isEmpty() const { return m_parts.isEmpty(); }
    // Exactly one expression and no text around it: its value keeps its type (a number stays
    // a number in a spreadsheet export).
    bool isSingleValue() const;
    bool mentionsTotalPages() const;

private:
    QList<ExpressionPart> m_parts;
};

// The report variables are kept as quoted string expressions: wrapped in single quotes, each
// quote inside doubled ('O''Neil'). A report shows their plain text.
namespace ReportVariables {
QString quoted(const QString &plain);
// The plain text of a quoted value; a value that is not quoted comes back as it is.
QString plain(const QString &quoted);
} // namespace ReportVariables

// How an object shows a value: dates in the user's short format with a four-digit year (and
// the time when it is not midnight), numbers in the locale's form without group separators
// (with fixed decimals when the format says so), booleans as the check box shows them.
// A missing date (NULL or the no-date mark) shows as the format's `noDate` text, empty unless
// the template says otherwise.
class ValueFormatter
{
public:
    explicit ValueFormatter(const QLocale &locale = QLocale());
    QString format(const QVariant &value, const DisplayFormat &format) const;
    QString dateText(const QDate &date) const;
    QString timeText(const QTime &time) const;
    // A date that stands for "no date": the registry keeps the day before 1900 (its no-date
    // mark, 31.12.1899) in an unset date, and nobody services a device in the 19th century.
    static bool isNoDate(const QVariant &value);

private:
    QLocale m_locale;
    QString m_dateFormat;
    QString m_timeFormat;
    mutable QHash<QDate, QString> m_dateTexts;
};
