#include "devices/rowvalues.h"

#include "db/columnkinds.h"
#include "db/dayscale.h"
#include "db/sqlquery.h"

#include <QSqlRecord>

namespace {
// The fixed storage form "yyyy-MM-dd HH:mm:ss.zzz", read digit by digit; everything else
// goes to the general reader.
QDateTime fromStorageForm(const QString &text)
{
    if (text.size() == 23 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u' ' && text.at(13) == u':'
        && text.at(16) == u':' && text.at(19) == u'.') {
        bool ok = true;
        auto number = [&](int from, int length) {
            int n = 0;
            for (int i = from; i < from + length; ++i) {
                const char16_t c = text.at(i).unicode();
                if (c < u'0' || c > u'9')
                    ok = false;
                n = n * 10 + (c - u'0');
            }
            return n;
        };
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
        if (ok && date.isValid() && time.isValid())
            return QDateTime(date, time);
    }
    return DayScale::fromStorageText(text);
}
} // namespace

QVariantList rowValues(const SqlQuery &query)
{
    const QSqlRecord record = query.record();
    QVariantList values;
    values.reserve(record.count());
    for (int i = 0; i < record.count(); ++i) {
        const QVariant raw = record.value(i);
        if (raw.isNull()) {
            values << QVariant();
            continue;
        }
        const QString name = record.fieldName(i);
        if (ColumnKinds::isDate(name)) {
            const int type = raw.metaType().id();
            if (type == QMetaType::QDateTime) {
                const QDateTime dt = raw.toDateTime();
                values << QDateTime(dt.date(), dt.time());
            } else if (type == QMetaType::QDate) {
                values << QDateTime(raw.toDate(), QTime(0, 0));
            } else {
                values << fromStorageForm(raw.toString());
            }
        } else if (ColumnKinds::isBool(name)) {
            values << (raw.toInt() != 0);
        } else {
            values << raw;
        }
    }
    return values;
}
