#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

class Lexicon;

// The status-bar line for the current device (kxsbinfo): the days until its next service.
namespace StatusText {

// The day count as shown: "-" without a next date (missing or before day 10), else next date
// minus today's midnight, rounded half to even.
QString dayCount(const QVariant &nextdate, const QDate &today);

// "příští servis za : 12 dní ...dvojklikem otevřete detail" in the current language; a detail
// (the plan due first) goes in brackets after the days.
QString line(const Lexicon &lexicon, const QVariant &nextdate, const QDate &today, const QString &detail = {});

} // namespace StatusText
