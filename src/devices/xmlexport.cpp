#include "devices/xmlexport.h"

#include "db/sqlquery.h"
#include "devices/rowvalues.h"
#include "devices/valuetext.h"

namespace XmlExport {

QString escaped(const QString &value)
{
    QString text;
    text.reserve(value.size());
    for (QChar c : value) {
        if (c == u'&')
            text += QStringLiteral("&amp;");
        else if (c == u'<')
            text += QStringLiteral("&lt;");
        else if (c == u'>')
            text += QStringLiteral("&gt;");
        else
            text += c;
    }
    return text;
}

bool write(SqlQuery &query, const ValueText &text, QIODevice &out, const std::function<void(int)> &progress)
{
    if (!query.first())
        return false;
    const QString root = QString::fromLatin1(rootElement);
    out.write(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    out.write(('<' + root + QStringLiteral(">\r\n")).toUtf8());
    QStringList names;
    for (int i = 0; i < query.fieldCount(); ++i)
        names << query.fieldName(i);
    int row = 0;
    QString block;
    do {
        block = QStringLiteral("<device>\r\n");
        const QVariantList values = rowValues(query);
        for (int i = 0; i < names.size(); ++i) {
            const QString &name = names.at(i);
            block += u'<' + name + u'>' + escaped(text.format(values.at(i))) + QStringLiteral("</") + name
                + QStringLiteral(">\r\n");
        }
        block += QStringLiteral("</device>\r\n");
        out.write(block.toUtf8());
        if (progress)
            progress(row);
        ++row;
    } while (query.next());
    out.write((QStringLiteral("</") + root + QStringLiteral(">\r\n")).toUtf8());
    return true;
}

} // namespace XmlExport
