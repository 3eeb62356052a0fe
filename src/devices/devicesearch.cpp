#include "devices/devicesearch.h"

#include "db/dialect.h"

namespace DeviceSearch {

QStringList words(const QString &text)
{
    return text.split(u' ', Qt::KeepEmptyParts);
}

ListStatement statement(const QString &text, const QStringList &fields, const Dialect &dialect,
                        const QString &table, const QString &orderBy)
{
    ListStatement result;
    const QStringList all = words(text);
    QString sql = QStringLiteral("select * from ") + table + QStringLiteral(" where (");
    const QString like = u' ' + dialect.caseInsensitiveLike() + u' ';
    for (int w = 0; w < all.size(); ++w) {
        const QString parameter = QStringLiteral("w%1").arg(w);
        result.textParameters.append({parameter, u'%' + all.at(w) + u'%'});
        for (const QString &field : fields)
            sql += dialect.columnAsText(field) + like + u':' + parameter + QStringLiteral(" or ");
        // Drop the trailing "or" of the group, keeping its blank.
        sql.chop(4);
        sql += u' ';
        if (w + 1 < all.size())
            sql += QStringLiteral(") AND (");
    }
    result.sql = sql.trimmed() + QStringLiteral(") order by ") + orderBy;
    return result;
}

} // namespace DeviceSearch
