#pragma once

#include <QString>

// SQL LIKE matching ("%" any run, "_" one character, an optional escape character) that
// ignores letter case for every script, not only ASCII.
namespace UnicodeLike {
bool matches(const QString &pattern, const QString &text, QChar escape = QChar());
}
