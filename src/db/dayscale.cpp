#include "db/dayscale.h"

#include <QRegularExpression>
#include <cmath>
#include <optional>

namespace DayScale {

namespace {
constexpr qint64 msPerDay = 86400000;

QDateTime naive(QDate date, QTime time)
{
    return wallClock(date, time);
}
} // namespace

QDateTime wallClock(QDate date, QTime time)
{
    if (!date.isValid())
        return {};
    return QDateTime(date, time.isValid() ? time : QTime(0, 0), Qt::UTC);
}

QDateTime wallClock(const QDateTime &value)
{
    return wallClock(value.date(), value.time());
}

bool hasDate(const QDateTime &value)
{
    // A local value in a gap reports itself invalid but keeps its date and time.
    return value.date().isValid();
}

QDate epoch()
{
    return QDate(1899, 12, 30);
}

QDateTime placeholder()
{
    return fromDayNumber(placeholderDayNumber);
}

QDateTime placeholderDay()
{
    return naive(QDate(1899, 12, 31), QTime(0, 0));
}

double toDayNumber(const QDateTime &value)
{
    if (!hasDate(value))
        return 0.0;
    const qint64 days = epoch().daysTo(value.date());
    const double fraction = double(value.time().msecsSinceStartOfDay()) / double(msPerDay);
    // Before the epoch the sign belongs to the day part only: -1.25 is 29 December 06:00.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QDateTime fromDayNumber(double dayNumber)
{
    const double whole = std::trunc(dayNumber);
    const double fraction = std::fabs(dayNumber - whole);
    qint64 ms = std::llround(fraction * double(msPerDay));
    qint64 days = qint64(whole);
    if (ms >= msPerDay) { // rounding up to the next midnight
        ms -= msPerDay;
        days += dayNumber >= 0 ? 1 : -1;
    }
    return naive(epoch().addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QString toStorageText(const QDateTime &value)
{
    if (!hasDate(value))
        return {};
    return value.date().toString(QStringLiteral("yyyy-MM-dd")) + u' '
        + value.time().toString(QStringLiteral("HH:mm:ss.zzz"));
}

namespace {
// The storage form "yyyy-MM-dd HH:mm:ss.zzz" read digit by digit: every date of every row
// comes this way, and the general reader below costs several times as much.
std::optional<QDateTime> fromExactStorageForm(QStringView text)
{
    if (text.size() != 23 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':'
        || text[16] != u':' || text[19] != u'.')
        return std::nullopt;
    bool digits = true;
    const auto number = [&](int from, int length) {
        int n = 0;
        for (int i = from; i < from + length; ++i) {
            const char16_t c = text[i].unicode();
            digits = digits && c >= u'0' && c <= u'9';
            n = n * 10 + int(c - u'0');
        }
        return n;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
    if (!digits || !date.isValid() || !time.isValid())
        return std::nullopt;
    return naive(date, time);
}
} // namespace

QDateTime fromStorageText(const QString &text)
{
    if (const std::optional<QDateTime> exact = fromExactStorageForm(text))
        return *exact;
    QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    t.replace(u'T', u' ');
    // Drop a zone suffix if some tool wrote one; stored dates are wall-clock values.
    if (t.endsWith(u'Z'))
        t.chop(1);
    const QDate date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return {};
    if (t.size() <= 10)
        return naive(date, QTime(0, 0));
    QString timePart = t.mid(11);
    static const QRegularExpression zoneSuffix(QStringLiteral("[+-]\\d\\d(:?\\d\\d)?$"));
    const qsizetype zone = timePart.indexOf(zoneSuffix);
    if (zone > 0)
        timePart.truncate(zone);
    QTime time = QTime::fromString(timePart, QStringLiteral("HH:mm:ss.zzz"));
    if (!time.isValid())
        time = QTime::fromString(timePart, QStringLiteral("HH:mm:ss"));
    if (!time.isValid())
        time = QTime::fromString(timePart, QStringLiteral("HH:mm"));
    if (!time.isValid()) {
        // Fractions with other than three digits ("09:17:23.46").
        const QStringList parts = timePart.split(u'.');
        time = QTime::fromString(parts.value(0), QStringLiteral("HH:mm:ss"));
        if (time.isValid() && parts.size() == 2) {
            const QString digits = (parts.at(1) + QStringLiteral("000")).left(3);
            time = time.addMSecs(digits.toInt());
        }
    }
    if (!time.isValid())
        return {};
    return naive(date, time);
}

} // namespace DayScale
