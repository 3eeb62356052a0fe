/*
 * Handles the device card's dates on top of DayScale: day numbers counted from DayScale::epoch(),
 * the placeholder that marks "no date", moving a value to another day, and user edits. manualEntry
 * turns typed text into a picker value by first matching the placeholder texts as ValueText
 * formats them and only then calling parseDateTime. statusLine wraps daysToService in lexicon
 * texts.
 */
#include "devices/devicecarddates.h"
#include "base/messagenumbers.h"

#include "base/lexicon.h"
#include "db/dayscale.h"
#include "devices/valuetext.h"

#include <QStringList>
#include <cmath>

namespace DeviceCardDates {

qint64 dayOf(const QDateTime &value)
{
    // A value without a date gives 0, the same number as the epoch day itself.
    if (!DayScale::hasDate(value))
        return 0;
    return DayScale::epoch().daysTo(value.date());
}

bool showsEmpty(const QDateTime &value)
{
    // Only the day numbers are compared, so the time of day is ignored; a value without a date
    // never counts as empty.
    return DayScale::hasDate(value) && dayOf(value) == dayOf(DayScale::placeholderDay());
}

QDateTime withDate(const QDateTime &value, const QDate &date)
{
    // A value without a date moves to the new day at 00:00.
    return DayScale::wallClock(date, DayScale::hasDate(value) ? value.time() : QTime(0, 0));
}

QDateTime dayPart(const QDateTime &value)
{
    // A value without a date becomes the epoch at 00:00, so it is stored as day 0 rather than left
    // empty.
    if (!DayScale::hasDate(value))
        return DayScale::wallClock(DayScale::epoch());
    return DayScale::wallClock(value.date());
}

QDateTime afterUserChange(const QDateTime &value, const QDateTime &now)
{
    // Only a value on the same calendar day as `now` takes now's time; a value on any other day is
    // returned unchanged.
    if (DayScale::hasDate(value) && value.date() == now.date())
        return DayScale::wallClock(value.date(), now.time());
    return value;
}

QDateTime parseDateTime(const QString &text, const QLocale &locale)
{
    // simplified() trims and collapses runs of whitespace to single blanks, so the blank positions
    // found below are single spaces.
    const QString t = text.simplified();
    if (t.isEmpty())
        return {};
    // Reads back what the list shows, plus the forms people type by hand.
    const ValueText shown(locale);
    // The list is tried in order and the first format that reads the text wins, so the strict
    // shown form goes before the lenient variants.
    QStringList dates{shown.dateFormat(), locale.dateFormat(QLocale::ShortFormat)};
    // "1.2.2024" in a locale whose form is "d. M. yyyy": accept the separators without blanks.
    QString compact = shown.dateFormat();
    // For example "d. M. yyyy" becomes "d.M.yyyy".
    compact.remove(u' ');
    dates << compact;
    // Single-letter day and month fields also read one-digit values ("1.2.2024").
    for (QString lenient : {shown.dateFormat(), compact}) {
        // The lenient copies of the shown form and the compact form are added after the strict
        // ones.
        lenient.replace(QLatin1String("dd"), QLatin1String("d")).replace(QLatin1String("MM"), QLatin1String("M"));
        dates << lenient;
    }
    const QStringList times{shown.timeFormat(), QStringLiteral("H:mm:ss"), QStringLiteral("H:mm"),
                            QStringLiteral("H:mm:ss.zzz")};
    // Date and time are read apart: read together they would pass through the local zone, where
    // a time the clocks skip (02:30 on the night of the change) does not exist.
    QList<qsizetype> blanks;
    // Every blank is a possible split point, because a date format may itself contain blanks ("d.
    // M. yyyy"); splitting at the first blank would cut such a date.
    for (qsizetype i = t.indexOf(u' '); i >= 0; i = t.indexOf(u' ', i + 1))
        blanks << i;
    for (const QString &df : dates) {
        // The whole text as a bare date is tried first and gives 00:00.
        const QDate date = locale.toDate(t, df);
        if (date.isValid())
            return DayScale::wallClock(date);
        for (const qsizetype blank : blanks) {
            const QDate day = locale.toDate(t.left(blank), df);
            if (!day.isValid())
                continue;
            for (const QString &tf : times) {
                // The text after the blank is tried against each time format in the listed order.
                const QTime time = locale.toTime(t.mid(blank + 1), tf);
                if (time.isValid())
                    return DayScale::wallClock(day, time);
            }
        }
    }
    // An invalid QDateTime when no pair of date and time formats fits.
    return {};
}

ManualEntry manualEntry(const QString &entered, const QDateTime &current, const QLocale &locale)
{
    ManualEntry result;
    const ValueText shown(locale);
    // Both placeholder texts are built exactly as the list shows them, so an entry the user left
    // unchanged is recognised.
    const QString placeholderDayText = shown.format(DayScale::placeholderDay().date());
    const QString placeholderText = shown.format(DayScale::placeholder());
    // The placeholder day keeps the picker's current time of day.
    if (entered == placeholderDayText) {
        result.value = withDate(current, DayScale::placeholderDay().date());
    } else if (entered != placeholderText && !entered.trimmed().isEmpty()) {
        const QDateTime parsed = parseDateTime(entered, locale);
        if (!parsed.isValid()) {
            // On failure the value stays as it was, so applying it leaves the picker unchanged.
            result.ok = false;
            result.value = current;
            result.error = QStringLiteral("'%1' is not a valid date and time").arg(entered);
        } else {
            result.value = parsed;
        }
    } else {
        // Reached for blank text and for the full placeholder text.
        result.value = DayScale::placeholder();
    }
    return result;
}

QString daysToService(const QDateTime &next, const QDateTime &now)
{
    const double nextDay = DayScale::toDayNumber(next);
    // A next-service value below day 10, such as the placeholder day 1, shows "-".
    if (nextDay < 10.0)
        return QStringLiteral("-");
    // With the default rounding mode, a difference of 2.5 days gives 2 and 3.5 gives 4.
    const double days = std::nearbyint(nextDay - DayScale::toDayNumber(now)); // half to even
    return QString::number(qint64(days));
}

QString statusLine(const Lexicon &lexicon, const QDateTime &next, const QDateTime &now)
{
    // For example "<NextServiceIn>: 12 <Days>", with both words taken from the lexicon.
    return lexicon.text(Message::NextServiceIn) + QStringLiteral(": ") + daysToService(next, now) + u' ' + lexicon.text(Message::Days);
}

} // namespace DeviceCardDates
