/*
 * Tells whether a column name holds dates or booleans, by fixed name lists shared across tables.
 */
#include "db/columnkinds.h"

#include <QSet>

namespace ColumnKinds {

bool isDate(const QString &column)
{
    static const QSet<QString> dates{
        QStringLiteral("evidencedate"), QStringLiteral("saledate"),   QStringLiteral("setupdate"),
        QStringLiteral("warrantydate"), QStringLiteral("decommission"), QStringLiteral("nextdate"),
        QStringLiteral("defaultdate"),  QStringLiteral("surveydate"), QStringLiteral("revisiondate"),
        QStringLiteral("added"),        QStringLiteral("donedate"),   QStringLiteral("lastdone"),
        QStringLiteral("nextdue"),      QStringLiteral("readingdate")};
    // The name is lowered before lookup, so "SaleDate" counts as a date just like "saledate".
    return dates.contains(column.toLower());
}

bool isBool(const QString &column)
{
    static const QSet<QString> bools{QStringLiteral("active"), QStringLiteral("pico")};
    return bools.contains(column.toLower());
}

} // namespace ColumnKinds
