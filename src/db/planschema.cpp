#include "db/planschema.h"

#include "db/database.h"
#include "db/dialect.h"

namespace PlanSchema {

namespace {
// %1 key, %2 date, %3 number, %4 short text, %5 long text
const struct
{
    const char *table;
    const char *columns;
    const char *index;
} tables[] = {
    {"servicemeters", "%1, devicenumber integer, metername %4, unit %4", "devicenumber"},
    {"meterreadings", "%1, meterid integer, readingdate %2, reading %3, replaced integer, recordedby %4",
     "meterid,readingdate"},
    {"serviceplans",
     "%1, devicenumber integer, planname %4, everycount integer, everyunit %4, meterid integer, everyunits %3, "
     "leaddays integer, leadunits %3, lastdone %2, lastreading %3, fromduedate integer, keepdueonfail integer, "
     "flagged integer, nextdue %2, nextduesource %4, templatemeter %4",
     "devicenumber"},
    {"checklistitems", "%1, planid integer, itemno integer, itemkind %4, caption %4, minvalue %3, maxvalue %3",
     "planid"},
    {"serviceplanrecords", "%1, historyid integer, planid integer, planname %4, reading %3, failed integer",
     "historyid"},
    {"checklistresults",
     "%1, historyid integer, planid integer, itemno integer, caption %4, outcome %4, numbervalue %3, "
     "textvalue %5",
     "historyid"},
};
} // namespace

QStringList tableNames()
{
    QStringList names;
    for (const auto &t : tables)
        names << QString::fromLatin1(t.table);
    return names;
}

QStringList statements(const Dialect &dialect)
{
    using Type = Dialect::ColumnType;
    const QString types[] = {dialect.columnType(Type::Key), dialect.columnType(Type::Date),
                             dialect.columnType(Type::Number), dialect.columnType(Type::ShortText),
                             dialect.columnType(Type::LongText)};
    QStringList made;
    for (const auto &t : tables) {
        const QString table = QString::fromLatin1(t.table);
        QString columns = QString::fromLatin1(t.columns);
        for (int i = 0; i < 5; ++i)
            columns.replace(QStringLiteral("%") + QString::number(i + 1), types[i]);
        made << QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (") + columns + u')'
             << QStringLiteral("CREATE INDEX %1_key ON %1(%2)").arg(table, QString::fromLatin1(t.index));
    }
    return made;
}

void ensure(Database &db)
{
    const QStringList made = statements(db.dialect());
    const QStringList tables = tableNames();
    for (int i = 0; i < tables.size(); ++i) {
        if (db.dialect().tableExists(db, tables.at(i)))
            continue;
        db.execute(made.at(2 * i));
        db.execute(made.at(2 * i + 1));
    }
}

} // namespace PlanSchema
