#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

class Lexicon;

// The device card's date rules: the no-date placeholder as the pickers see it, the change of a
// picker by the user, manual entry, and the days-to-service status line.
namespace DeviceCardDates {

// Day number (whole days since 1899-12-30) of a value; the placeholder's day is 1.
qint64 dayOf(const QDateTime &value);
// Whether a picker holding `value` shows empty: its day is the placeholder's day.
bool showsEmpty(const QDateTime &value);
// The value moved to `date`, keeping its time of day (an invalid value counts as 00:00).
QDateTime withDate(const QDateTime &value, const QDate &date);
// The day part only (00:00).
QDateTime dayPart(const QDateTime &value);

// A picker changed by the user: on today's day it takes the current time, else it keeps its
// time of day.
QDateTime afterUserChange(const QDateTime &value, const QDateTime &now);


// Reads a date with an optional time written as the list shows it (ValueText) or in the
// locale's own form (a two- or four-digit year, time with or without seconds); invalid when
// the text is none of them.
QDateTime parseDateTime(const QString &text, const QLocale &locale = QLocale());

// The result of "zadat ručně" for the entered text, given the picker's value.
struct ManualEntry
{
    bool ok = true;
    QDateTime value; // the picker's new value when ok
    QString error;   // the conversion error's text when not ok
};
ManualEntry manualEntry(const QString &entered, const QDateTime &current,
                        const QLocale &locale = QLocale());

// "příští servis za : 12 dní": the days from now to the next service value, rounded half to
// even, or "-" when that value is below day 10.
QString daysToService(const QDateTime &next, const QDateTime &now);
QString statusLine(const Lexicon &lexicon, const QDateTime &next, const QDateTime &now);

} // namespace DeviceCardDates
