#pragma once

#include "base/lexicon.h"

#include <QString>

// A message of the table in its design language up to its first placeholder: how every text
// made from it begins (a refusal's reason, the guard's own words before it).
inline QString messageHead(int number)
{
    return Lexicon::designText(number).section(QStringLiteral("%1"), 0, 0);
}
