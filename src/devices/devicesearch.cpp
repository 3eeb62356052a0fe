#include "devices/devicesearch.h"

#include "db/dialect.h"
#include "db/searchindex.h"

namespace DeviceSearch {

bool isTextColumn(const QString &field)
{
    // The character columns of the devices table on every engine.
    static const QStringList textColumns{
        QStringLiteral("devicename"),   QStringLiteral("devicetype"),  QStringLiteral("invnumber"),
        QStringLiteral("serialnumber"), QStringLiteral("owner"),       QStringLiteral("operatorm"),
        QStringLiteral("technician"),   QStringLiteral("location"),    QStringLiteral("workroom"),
        QStringLiteral("accessory"),    QStringLiteral("category"),    QStringLiteral("internalnote"),
        QStringLiteral("internallog"),  QStringLiteral("note"),        QStringLiteral("externallink")};
    return textColumns.contains(field, Qt::CaseInsensitive);
}

QStringList words(const QString &text)
{
    return text.split(u' ', Qt::KeepEmptyParts);
}

namespace {
ListStatement build(const QString &text, const QStringList &fields, const Dialect &dialect, const QString &table,
                    const QString &orderBy, const SearchIndex *index)
{
    ListStatement result;
    const QStringList all = words(text);
    QString sql = QStringLiteral("select * from ") + table + QStringLiteral(" where ");
    if (index) {
        const QString narrowed =
            index->candidates(table, QStringLiteral("devicenumber"), all, &result.textParameters);
        if (!narrowed.isEmpty())
            sql += narrowed + QStringLiteral(" and ");
    }
    sql += u'(';
    const QString like = u' ' + dialect.caseInsensitiveLike() + u' ';
    for (int w = 0; w < all.size(); ++w) {
        const QString parameter = QStringLiteral("w%1").arg(w);
        result.textParameters.append({parameter, u'%' + all.at(w) + u'%'});
        // A text column is compared as it stands: its text form would only copy it for every
        // row. A NULL there matches nothing, as its empty text form would, except for a word
        // of "%" alone, which the key column (never NULL, always in its text form) still takes.
        for (const QString &field : fields)
            sql += (isTextColumn(field) ? field : dialect.columnAsText(field)) + like + u':' + parameter
                + dialect.plainLikeEscape() + QStringLiteral(" or ");
        // Drop the trailing "or" of the group, keeping its blank.
        sql.chop(4);
        sql += u' ';
        if (w + 1 < all.size())
            sql += QStringLiteral(") AND (");
    }
    result.sql = sql.trimmed() + QStringLiteral(") order by ") + orderBy;
    return result;
}
} // namespace

ListStatement statement(const QString &text, const QStringList &fields, const Dialect &dialect,
                        const QString &table, const QString &orderBy)
{
    return build(text, fields, dialect, table, orderBy, nullptr);
}

ListStatement indexedStatement(const QString &text, const QStringList &fields, const Dialect &dialect,
                               const SearchIndex *index)
{
    return build(text, fields, dialect, QStringLiteral("devices"), QStringLiteral("devicenumber DESC"), index);
}

} // namespace DeviceSearch
