#pragma once

#include <QString>

// The schema's date and bit columns by name. Engines that keep dates as text and booleans as
// integers report them by their stored type; results are converted back by column name.
namespace ColumnKinds {
bool isDate(const QString &column);
bool isBool(const QString &column);
}
