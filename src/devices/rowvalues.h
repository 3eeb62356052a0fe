#pragma once

#include <QVariantList>

class SqlQuery;

// All values of a query's current row at once, typed as SqlQuery::value gives them (dates as
// QDateTime, bit columns as bool, NULL as an invalid variant). Reading a whole row in one go
// is far cheaper than field by field, which the exports and the grid's painting rely on.
QVariantList rowValues(const SqlQuery &query);
