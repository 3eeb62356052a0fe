/*
 * Builds the two questions a card asks after its save collided with another change, shows them
 * through the Prompter with texts from the Lexicon, and maps the pressed button's index back to an
 * Answer. Long or multi-line values are folded onto one line and cut short first.
 */
#include "db/conflictquestion.h"

#include "base/lexicon.h"
#include "base/messagenumbers.h"
#include "base/prompter.h"

namespace ConflictQuestion {

namespace {
// A long note shows its beginning; the box must stay on the screen.
QString shortened(const QString &text)
{
    // Example: a 100-character note becomes its first 79 characters plus an ellipsis, 80
    // characters in all.
    constexpr int longest = 80;
    QString line = text;
    // CRLF is replaced first so that it becomes one blank, not two.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
    return line.size() > longest ? line.left(longest - 1) + QChar(0x2026) : line;
}
} // namespace

Answer askChanged(Prompter &prompter, const Lexicon &lexicon, const QList<ChangedField> &fields, const FieldText &shown)
{
    const auto caption = [&](const QString &column) {
        const QString c = shown.caption ? shown.caption(column) : QString();
        return c.isEmpty() ? column : c;
    };
    const auto value = [&](const QVariant &v) { return shortened(shown.value ? shown.value(v) : v.toString()); };
    QString text = lexicon.text(Message::ChangedElsewhere);
    for (const ChangedField &field : fields)
        text += QStringLiteral("\n%1: %2 / %3").arg(caption(field.column), value(field.theirs), value(field.mine));
    const std::optional<int> chosen =
        prompter.choose(lexicon.text(Message::QuestionCaption), text,
                        {lexicon.text(Message::KeepMine), lexicon.text(Message::TakeTheirs), lexicon.text(Message::Back)});
    // A dismissed prompt gives an empty optional, which equals neither index and so falls through
    // to Back; askDeleted answers the same way.
    if (chosen == 0)
        return Answer::KeepMine;
    if (chosen == 1)
        return Answer::TakeTheirs;
    return Answer::Back;
}

Answer askDeleted(Prompter &prompter, const Lexicon &lexicon, int saveAsNew)
{
    const std::optional<int> chosen =
        prompter.choose(lexicon.text(Message::QuestionCaption), lexicon.text(Message::DeletedElsewhere),
                        {lexicon.text(saveAsNew), lexicon.text(Message::Discard), lexicon.text(Message::Back)});
    if (chosen == 0)
        return Answer::SaveAsNew;
    if (chosen == 1)
        return Answer::Discard;
    return Answer::Back;
}

} // namespace ConflictQuestion
