/*
 * Creates the servicehistory table and its device-number index in the connection's dialect:
 * statements() fills the dialect's column types into the SQL, and ensure() runs those statements
 * only when the table is absent.
 */
#include "db/servicehistoryschema.h"

#include "db/database.h"
#include "db/dialect.h"

namespace ServiceHistorySchema {

QStringList statements(const Dialect &dialect)
{
    using Type = Dialect::ColumnType;
    const QString key = dialect.columnType(Type::Key), date = dialect.columnType(Type::Date),
                  shortText = dialect.columnType(Type::ShortText), longText = dialect.columnType(Type::LongText);
    // %1 is a whole key column definition from the dialect, so no column name precedes it; %2 and
    // %3 each serve two columns.
    return {QStringLiteral("CREATE TABLE servicehistory (%1, devicenumber integer, donedate %2, technician %3, "
                           "note %4, nextdate %2, recordedby %3)")
                .arg(key, date, shortText, longText),
            QStringLiteral("CREATE INDEX servicehistory_device ON servicehistory(devicenumber)")};
}

QStringList tableNames()
{
    return {QStringLiteral("servicehistory")};
}

void ensure(Database &db)
{
    const Dialect &dialect = db.dialect();
    // Only the table's presence is checked: when it exists, nothing runs, not even the index
    // statement.
    if (dialect.tableExists(db, QStringLiteral("servicehistory")))
        return;
    for (const QString &sql : statements(dialect))
        db.execute(sql);
}

} // namespace ServiceHistorySchema
