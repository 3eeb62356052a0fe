#pragma once

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

// Dates of an import file, each optionally followed by a time of day (hours and minutes,
// seconds, milliseconds):
// - the user's regional short date, day and month with or without a leading zero, with a
//   four-digit or a two-digit year;
// - ISO 8601, 2024-02-01, with the time after a blank or a "T" (a zone suffix is not read:
//   the value would have to be moved to another clock);
// - the C locale's short date, 1 Feb 2024.
// A two-digit year is read the way POSIX strptime reads it: 69 to 99 are 1969 to 1999, 00 to
// 68 are 2000 to 2068. Anything else, the empty text included, gives the no-date placeholder
// with its time of day; a text that was not empty is then unreadable. Values are wall-clock
// values (DayScale).
class ImportDateReader
{
public:
    explicit ImportDateReader(const QLocale &locale = QLocale());

    // `readable` (when given) is false for a text that is not empty and holds no date.
    QDateTime read(const QString &cleaned, bool *readable = nullptr) const;

private:
    QDateTime parse(const QString &text) const;
    QDate parseDate(const QString &text) const;
    QTime parseTime(const QString &text) const;

    QLocale m_locale;
    QStringList m_dateFormats;     // four-digit years
    QStringList m_shortYearFormats; // the same with a two-digit year
    QStringList m_timeFormats;
    // Files repeat the same few thousand days: each distinct text is read once (an invalid
    // value stands for an unreadable text).
    mutable QHash<QString, QDateTime> m_known;
};
