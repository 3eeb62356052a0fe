#include "devices/devicelistexport.h"

#include "db/sqlquery.h"
#include "devices/liststatement.h"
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
    return csvColumns(GridLayout::visibleFields(fields, layout, DeviceColumns::catalogue()), lexicon);
}

namespace {
QString bareStatement(const QString &sql)
{
    QString inner = sql.trimmed();
    while (inner.endsWith(u';'))
        inner.chop(1);
    return inner;
}

QString quotedName(QString name)
{
    name.replace(u'"', QStringLiteral("\"\""));
    return u'"' + name + u'"';
}
} // namespace

QStringList fieldsOf(Database &db, const ListStatement &statement)
{
    ListStatement probe = statement;
    probe.sql = QStringLiteral("select * from (\n") + bareStatement(statement.sql) + QStringLiteral("\n) kx_rows limit 0");
    SqlQuery query(db);
    probe.applyTo(query);
    query.open();
    QStringList fields;
    for (int i = 0; i < query.fieldCount(); ++i)
        fields << query.fieldName(i);
    return fields;
}

ListStatement projected(const ListStatement &statement, const QList<CsvExport::Column> &columns)
{
    if (columns.isEmpty())
        return statement;
    QStringList names;
    for (const CsvExport::Column &c : columns)
        names << quotedName(c.field);
    ListStatement result = statement;
    result.sql = QStringLiteral("select ") + names.join(u',') + QStringLiteral(" from (\n") + bareStatement(statement.sql)
        + QStringLiteral("\n) kx_rows");
    return result;
}

} // namespace DeviceListExport
