/*
 * Builds the status-bar text about a device's next service. dayCount puts the next date and
 * today's midnight on the DayScale day numbers and rounds their difference to a whole count, and
 * line wraps that count in lexicon texts with an optional detail in brackets.
 */
#include "devices/statustext.h"
#include "base/messagenumbers.h"

#include "base/lexicon.h"
#include "db/dayscale.h"

#include <cmath>

namespace StatusText {

QString dayCount(const QVariant &nextdate, const QDate &today)
{
    if (!nextdate.isValid() || nextdate.isNull())
        return QStringLiteral("-");
    const double next = DayScale::toDayNumber(nextdate.toDateTime());
    if (next < 10.0)
        return QStringLiteral("-");
    const double days = next - DayScale::toDayNumber(QDateTime(today, QTime(0, 0)));
    double whole = std::floor(days);
    const double rest = days - whole;
    // Ties go to the even whole number: 12.5 days stays 12, 13.5 becomes 14, and 12.6 becomes 13
    // whatever the parity.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return QString::number(qint64(whole));
}

QString line(const Lexicon &lexicon, const QVariant &nextdate, const QDate &today, const QString &detail)
{
    const QString days = dayCount(nextdate, today) + u' ' + lexicon.text(Message::Days);
    return lexicon.text(Message::NextServiceIn) + QStringLiteral(": ")
        + (detail.isEmpty() ? days : days + QStringLiteral(" (") + detail + u')') + u' ' + lexicon.text(42);
}

} // namespace StatusText
