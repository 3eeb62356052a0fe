#pragma once

#include "db/rowguard.h"

#include <QList>
#include <functional>

class Lexicon;
class Prompter;

// What a card asks when its save met somebody else's change, and the person's answer.
namespace ConflictQuestion {

enum class Answer { KeepMine, TakeTheirs, SaveAsNew, Discard, Back };

// How a field is named and its values written in the question.
struct FieldText
{
    std::function<QString(const QString &column)> caption; // none: the column's name
    std::function<QString(const QVariant &value)> value;   // none: the value as text
};

// The row changed: lists the fields both sides changed, the other's value and ours, and
// offers keep mine / take theirs / back.
Answer askChanged(Prompter &prompter, const Lexicon &lexicon, const QList<ChangedField> &fields, const FieldText &text);
// The row is gone: offers to save the card as a new row (`saveAsNew`, the button's message)
// or to discard it, or to go back to the card.
Answer askDeleted(Prompter &prompter, const Lexicon &lexicon, int saveAsNew);

} // namespace ConflictQuestion
