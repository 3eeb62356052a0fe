#include "devices/devicesort.h"

namespace DeviceSort {

QString direction(const QString &lower)
{
    const bool hasAsc = lower.contains(QLatin1String("asc"));
    const bool hasDesc = lower.contains(QLatin1String("desc"));
    QString result;
    if (hasAsc || !hasDesc)
        result = QStringLiteral("desc");
    if (hasDesc || !hasAsc)
        result = QStringLiteral("asc");
    return result;
}

QString sortedStatement(const QString &statement, const QString &field)
{
    QString text = statement.toLower();
    const QString dir = direction(text);
    const QLatin1String orderBy("order by ");
    if (!text.contains(orderBy))
        text += QStringLiteral(" order by ");
    // Everything after the first "order by" goes, the blank after it included.
    text.truncate(text.indexOf(orderBy) + orderBy.size() - 1);
    return text + u' ' + field + u' ' + dir;
}

} // namespace DeviceSort
