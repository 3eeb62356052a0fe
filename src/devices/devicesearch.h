#pragma once

#include "devices/liststatement.h"

#include <QStringList>

class Dialect;
class SearchIndex;

// The statement of the search across all columns ("podle všeho"). The text is split at every
// single blank (two blanks give an empty word between them); a row matches when every word
// occurs in at least one of its columns. Each column is compared in the engine's text form
// (the devices table's character columns as they stand), without regard to case; each word is
// bound as a parameter "%word%", so an apostrophe is searched for like any other character.
namespace DeviceSearch {

QStringList words(const QString &text);

// Whether `field` is one of the devices table's character columns.
bool isTextColumn(const QString &field);

// `fields`: the columns of the list in table order.
ListStatement statement(const QString &text, const QStringList &fields, const Dialect &dialect,
                        const QString &table = QStringLiteral("devices"),
                        const QString &orderBy = QStringLiteral("devicenumber DESC"));
// The same search of the devices table, first narrowed to the rows `index` names (when not
// null and a word is long enough for it): the rows, their order and the words' rules stay
// exactly those of the search above.
ListStatement indexedStatement(const QString &text, const QStringList &fields, const Dialect &dialect,
                               const SearchIndex *index);

} // namespace DeviceSearch
