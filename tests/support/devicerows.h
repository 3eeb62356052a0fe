#pragma once

#include <QVariantMap>

class Database;

// Inserts a device the way an outside program would: the given columns, the no-date
// placeholder in every date not given, active unless said otherwise. Values are bound by
// their type (QDateTime, bool, int, double, else text); an invalid QVariant is stored as NULL.
// Returns the new device number.
qint64 insertDeviceRow(Database &db, const QVariantMap &values = {});
