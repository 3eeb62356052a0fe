#include "devices/devicelistexport.h"

#include "db/sqlquery.h"
#include "devices/devicecolumns.h"

namespace DeviceListExport {

QString layoutSection()
{
    return QStringLiteral("TForm1");
}

QString gridName()
{
    return QStringLiteral("DBGrid1");
}

QList<CsvExport::Column> csvColumns(const QStringList &visibleFields, const Lexicon &lexicon)
{
    QList<CsvExport::Column> columns;
    for (const QString &field : visibleFields)
        columns.append({field, DeviceColumns::caption(field, lexicon)});
    return columns;
}

QList<CsvExport::Column> csvColumns(const SqlQuery &query, const std::optional<GridLayout> &layout,
                                    const Lexicon &lexicon)
{
    QStringList fields;
    for (int i = 0; i < query.fieldCount(); ++i)
        fields << query.fieldName(i);
    return csvColumns(GridLayout::visibleFields(fields, layout), lexicon);
}

} // namespace DeviceListExport
