#include "devices/duecolour.h"

#include "base/settingsmodel.h"
#include "db/dayscale.h"

namespace {
double dayNumberOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0.0;
    return DayScale::toDayNumber(value.toDateTime());
}

// Day 1 or earlier, or the no-date placeholder itself (which carries a time of day, so a
// plain "later than day 1" would take every unset date for a real one).
bool isUnset(double dayNumber)
{
    return dayNumber <= 1.0 || qAbs(dayNumber - DayScale::placeholderDayNumber) < 1.0 / 86400000.0;
}
} // namespace

DueColours DueColours::fromSettings(const SettingsModel &settings)
{
    DueColours c;
    const QString setup = QStringLiteral("setup");
    const QString barvy = QStringLiteral("barvy");
    for (int i = 0; i < 6; ++i)
        c.thresholds[size_t(i)] = settings.intValue(setup, QStringLiteral("zdnu%1spine").arg(i));
    static const char *const dueKeys[] = {"znuladnus", "zjednadnus", "zdvadnus", "ztridnus",
                                          "zctyridnus", "zpetdnus", "zsestdnus"};
    for (size_t i = 0; i < c.due.size(); ++i)
        c.due[i] = settings.colourValue(barvy, QString::fromLatin1(dueKeys[i]));
    c.inactive = settings.colourValue(barvy, QStringLiteral("zdeaktivovanes"));
    c.noCycle = settings.colourValue(barvy, QStringLiteral("bezcyklus"));
    c.decommissioned = settings.colourValue(barvy, QStringLiteral("vyrazenes"));
    return c;
}

quint32 DueColours::colour(const QVariant &active, const QVariant &nextdate, const QVariant &decommission,
                           const QDateTime &now) const
{
    if (!(active.isValid() && !active.isNull() && active.toBool()))
        return inactive;
    const double next = dayNumberOf(nextdate);
    const double d = next - DayScale::toDayNumber(now);
    quint32 result = white;
    // Each test on its own, a later hit replacing an earlier one, so thresholds out of
    // order still give a colour.
    if (d <= thresholds[0])
        result = due[0];
    for (size_t i = 1; i < 6; ++i)
        if (thresholds[i - 1] < d && d <= thresholds[i])
            result = due[i];
    if (d > thresholds[5])
        result = due[6];
    if (!isUnset(dayNumberOf(decommission)))
        result = decommissioned;
    if (isUnset(next))
        result = noCycle;
    return result;
}

namespace DueDates {
bool isInvisible(const QVariant &date)
{
    if (!date.isValid() || date.isNull())
        return true;
    return DayScale::toDayNumber(date.toDateTime()) < DayScale::placeholderDayNumber + 10.0;
}
} // namespace DueDates
