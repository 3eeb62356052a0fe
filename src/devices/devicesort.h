#pragma once

#include "db/titlesort.h"

#include <QString>

// Sorting the device list by a clicked column title, the way every grid sorts (TitleSort).
namespace DeviceSort {
QString direction(const QString &statement);
QString sortedStatement(const QString &statement, const QString &field, const QString &collation = QString());
}
