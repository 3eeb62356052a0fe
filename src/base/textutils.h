#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// The pieces of a text split at a separator, as ParseString gives them.
using Tparsedstring = QStringList;

// The program's e-mail rule: a non-empty local part before the first '@'; a domain of at least
// five characters with a '.' followed by at least two characters; only ASCII letters, digits,
// '_', '-' and '.' on either side (so a second '@', a blank, '+' or an accented letter fail).
bool IsValidEmail(const QString &text);

// How often `character` occurs in `text`.
int CountChar(const QString &text, QChar character);

// `text` split at every `separator`: n separators give n + 1 pieces, empty pieces included
// ("a;b;" gives "a", "b", ""; ";" gives two empty pieces; a text without one gives itself).
Tparsedstring ParseString(QChar separator, const QString &text);

// `text` without carriage returns and line feeds; with `alsoBlanks` also without tabs and blanks.
QString StripLineBreaks(const QString &text, bool alsoBlanks);
