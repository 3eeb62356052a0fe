#pragma once

#include "db/dberror.h"

class Database;

// A text holding the NUL character (code 0) on an engine that keeps none in text (PostgreSQL):
// refused before anything is sent, so nothing of the change is written. The message is the
// column's name; the callers say it in the person's words (messages 192 and 193).
class UnstorableText : public DbError
{
public:
    explicit UnstorableText(const QString &column) : DbError(column, kindName()) {}
    const QString &column() const { return message(); }
    static QString kindName() { return QStringLiteral("UnstorableText"); }
    // Throws UnstorableText when `db`'s engine cannot keep `value` in a text column.
    static void check(const Database &db, const QString &column, const QString &value);

    // "Pole „%1“ obsahuje znak NUL (kód 0), ...": a card's field, %1 its caption.
    static constexpr int fieldMessage = 192;
};
