#pragma once

#include <QDateTime>

// Dates on the day-number scale the registry uses: day 0 is 30 December 1899 00:00 and the
// fraction is the time of day. An unset device date holds the no-date placeholder,
// 31 December 1899 09:17:23.460 (day number 1.3870770833309507), and every device row keeps
// that placeholder in its `defaultdate` column. All arithmetic here is on calendar fields, never
// through time zones, so old dates do not drift with historical offsets.
//
// Dates are wall-clock values: the day and time the user entered, whatever the desktop's zone
// does on that day. They are held as QDateTime in UTC, which has no daylight-saving gaps, so a
// day whose midnight the local zone skips (or 02:30 on the night clocks go forward) is as valid
// as any other. Readers take the calendar fields, never the instant.
namespace DayScale {

inline constexpr double placeholderDayNumber = 1.3870770833309507;

QDate epoch(); // 1899-12-30

// A wall-clock value from its calendar fields; invalid only when the date is.
QDateTime wallClock(QDate date, QTime time = QTime(0, 0));
// The calendar fields of any value (the local clock's "now", a driver's timestamp) as a
// wall-clock value. A local value in a daylight-saving gap keeps its fields.
QDateTime wallClock(const QDateTime &value);
// Whether the value carries a date: true also for a local value that falls in a gap.
bool hasDate(const QDateTime &value);

// The no-date placeholder as a date and time (1899-12-31 09:17:23.460), and its day part.
QDateTime placeholder();
QDateTime placeholderDay();

double toDayNumber(const QDateTime &value); // a value without a date reads as day 0
QDateTime fromDayNumber(double dayNumber);

// The fixed text form dates are stored in where an engine keeps them as text, so that text
// comparison orders them correctly: "yyyy-MM-dd HH:mm:ss.zzz".
QString toStorageText(const QDateTime &value);
// Reads the storage form and the common ISO variants ("T" separator, without milliseconds,
// date only); invalid when the text is none of them.
QDateTime fromStorageText(const QString &text);

} // namespace DayScale
