#include "devices/csvexport.h"

#include "db/sqlquery.h"
#include "devices/rowvalues.h"
#include "devices/valuetext.h"

namespace CsvExport {

QString quoted(const QString &value)
{
    QString text = value;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

void write(SqlQuery &query, const QList<Column> &columns, const ValueText &text, QIODevice &out,
           const std::function<void(int)> &progress)
{
    out.write("\xEF\xBB\xBF");
    QStringList captions;
    QList<int> indexes;
    for (const Column &c : columns) {
        captions << c.caption;
        indexes << query.fieldIndex(c.field);
    }
    out.write((captions.join(u';') + QStringLiteral("\r\n")).toUtf8());
    int row = 0;
    QString line;
    for (bool ok = query.first(); ok; ok = query.next(), ++row) {
        line.clear();
        const QVariantList values = rowValues(query);
        for (int index : indexes) {
            if (index >= 0) {
                const QVariant &v = values.at(index);
                // Binary fields are left empty, as the grid shows no text for them.
                if (!v.isNull() && v.metaType().id() != QMetaType::QByteArray)
                    line += quoted(text.format(v));
            }
            line += u';';
        }
        line += QStringLiteral("\r\n");
        out.write(line.toUtf8());
        if (progress)
            progress(row);
    }
}

} // namespace CsvExport
