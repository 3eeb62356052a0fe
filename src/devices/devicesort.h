#pragma once

#include <QString>

// Sorting the list by a clicked column title. The whole statement is lower-cased, the
// direction chosen from the words "asc"/"desc" anywhere in it (asc alone gives desc, desc
// alone asc, both or neither asc), any old sort keys after the first "order by " cut off and
// the clicked field appended with the direction.
namespace DeviceSort {
QString direction(const QString &lowerStatement);
QString sortedStatement(const QString &statement, const QString &field);
}
