/*
 * Turns a cleaned import text into a wall-clock date-time, keeping one cached result per distinct
 * text. The constructor builds ordered lists of date formats from the locale's own (with and
 * without blanks, day and month with and without a leading zero, four- and two-digit years) and of
 * time formats. parse first tries the whole text as a date, then ISO with a "T", then splits it at
 * a blank into a date and a time.
 */
#include "import/importdates.h"

#include "db/dayscale.h"
#include "devices/valuetext.h"

namespace {
// The last two-digit year that still means this century's years (POSIX strptime's pivot).
constexpr int lastYearOfThisCentury = 68;

// Keeps first-come order and drops duplicates, so the stricter formats are still tried first.
void addOnce(QStringList &list, const QString &format)
{
    if (!list.contains(format))
        list << format;
}
} // namespace

ImportDateReader::ImportDateReader(const QLocale &locale)
    : m_locale(locale)
{
    const QString full = ValueText(locale).dateFormat();
    QString compact = full;
    compact.remove(u' ');
    // For a locale format "dd. MM. yyyy" this yields "dd. MM. yyyy", "d. M. yyyy", "dd.MM.yyyy"
    // and "d.M.yyyy", each also with "yy".
    for (const QString &format : {full, compact}) {
        QString lenient = format;
        lenient.replace(QLatin1String("dd"), QLatin1String("d")).replace(QLatin1String("MM"), QLatin1String("M"));
        for (const QString &f : {format, lenient}) {
            addOnce(m_dateFormats, f);
            if (f.contains(QLatin1String("yyyy")))
                addOnce(m_shortYearFormats, QString(f).replace(QLatin1String("yyyy"), QLatin1String("yy")));
        }
    }
    for (const QString &f : {ValueText(locale).timeFormat(), QStringLiteral("H:mm:ss.zzz"), QStringLiteral("H:mm:ss"),
                             QStringLiteral("H:mm")})
        addOnce(m_timeFormats, f);
}

QDateTime ImportDateReader::read(const QString &cleaned, bool *readable) const
{
    auto known = m_known.constFind(cleaned);
    if (known == m_known.constEnd()) {
        // The whole cache is dropped at 8192 entries, which bounds memory without tracking use.
        if (m_known.size() >= 8192)
            m_known.clear();
        // The key is the text as given, while parse sees it simplified, so texts differing only in
        // blanks are cached apart but read alike.
        known = m_known.insert(cleaned, parse(cleaned.simplified()));
    }
    if (readable)
        *readable = known->isValid() || cleaned.trimmed().isEmpty();
    return known->isValid() ? *known : DayScale::placeholder();
}

QDate ImportDateReader::parseDate(const QString &text) const
{
    for (const QString &df : m_dateFormats) {
        // (A year written with fewer digits is no four-digit year: it is read below.)
        const QDate date = m_locale.toDate(text, df);
        // The year check matters because "1.2.24" could match a "yyyy" format as year 24.
        // Rejecting it leaves that text to the two-digit formats.
        if (date.isValid() && date.year() >= 1000)
            return date;
    }
    for (const QString &df : m_shortYearFormats) {
        // Qt puts a two-digit year into the 1900s.
        const QDate date = m_locale.toDate(text, df);
        if (date.isValid())
            return date.year() % 100 <= lastYearOfThisCentury ? date.addYears(100) : date;
    }
    if (text.size() == 10 && text.at(4) == u'-' && text.at(7) == u'-') {
        const QDate iso = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (iso.isValid())
            return iso;
    }
    static const QLocale c = QLocale::c();
    for (const QString &df : {QStringLiteral("d MMM yyyy"), QStringLiteral("d MMM yy")}) {
        const QDate date = c.toDate(text, df);
        if (date.isValid())
            return df.endsWith(QLatin1String("yyyy")) || date.year() % 100 > lastYearOfThisCentury ? date : date.addYears(100);
    }
    return {};
}

QTime ImportDateReader::parseTime(const QString &text) const
{
    for (const QString &tf : m_timeFormats) {
        const QTime time = m_locale.toTime(text, tf);
        if (time.isValid())
            return time;
    }
    return {};
}

QDateTime ImportDateReader::parse(const QString &text) const
{
    if (text.isEmpty())
        return {};
    // Date and time are read apart, so no value passes through the local time zone.
    const QDate whole = parseDate(text);
    if (whole.isValid())
        return DayScale::wallClock(whole);
    // ISO 8601 with its time after a "T".
    if (text.size() > 11 && text.at(10) == u'T') {
        const QDate day = parseDate(text.left(10));
        const QTime time = parseTime(text.mid(11));
        if (day.isValid() && time.isValid())
            return DayScale::wallClock(day, time);
    }
    // The last blank is tried first, so "1 Feb 2024 10:00" splits into "1 Feb 2024" and "10:00"
    // before any shorter date is tried.
    for (qsizetype blank = text.lastIndexOf(u' '); blank > 0; blank = text.lastIndexOf(u' ', blank - 1)) {
        const QDate day = parseDate(text.left(blank));
        if (!day.isValid())
            continue;
        const QTime time = parseTime(text.mid(blank + 1));
        if (time.isValid())
            return DayScale::wallClock(day, time);
    }
    return {};
}
