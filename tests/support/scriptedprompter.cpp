/*
 * Answers the program's questions from a script and records each one. Every question method first
 * appends what was shown to m_shown and then asks take() for the next scripted answer. take()
 * accepts that answer only when the front of m_kinds is the same kind of call, and it removes the
 * front of both m_script and m_kinds so they stay in step. A mismatch or an empty script fails the
 * running test through QTest::qFail, and the caller falls back to a default: No for questions, Ok
 * for other message boxes, nullopt for everything else.
 */
#include "support/scriptedprompter.h"

#include <QtTest>

namespace {
// Gives the name of a call kind for the failure text. The final return covers values outside the
// enumerators.
const char *callName(ScriptedPrompter::Call call)
{
    switch (call) {
    case ScriptedPrompter::Call::Message: return "message box";
    case ScriptedPrompter::Call::Choice: return "choice box";
    case ScriptedPrompter::Call::Input: return "input box";
    case ScriptedPrompter::Call::OpenFile: return "open-file dialog";
    case ScriptedPrompter::Call::SaveFile: return "save-file dialog";
    case ScriptedPrompter::Call::Folder: return "folder dialog";
    case ScriptedPrompter::Call::Colour: return "colour dialog";
    }
    return "question";
}
} // namespace

bool ScriptedPrompter::take(Call call, const QString &text, QVariant *answer)
{
    // Kinds must match exactly, so a scripted open-file answer does not satisfy a save-file
    // dialog. On a mismatch the script is left untouched, and later calls still see the same
    // expected answer. Example text: Unscripted choice box: "Save changes?" (the script expected a
    // message box next).
    if (m_script.isEmpty() || m_kinds.first() != call) {
        m_unexpected << text;
        // The test fails here, where the program asked: nobody meant this question to appear.
        const QByteArray why = QStringLiteral("Unscripted %1: \"%2\"%3")
                                   .arg(QLatin1String(callName(call)), text,
                                        m_script.isEmpty() ? QString()
                                                           : QStringLiteral(" (the script expected a %1 next)")
                                                                 .arg(QLatin1String(callName(m_kinds.first()))))
                                   .toUtf8();
        // qFail records the failure but does not leave the test function, so the program carries
        // on with the default answer its caller picks.
        QTest::qFail(why.constData(), __FILE__, __LINE__);
        return false;
    }
    *answer = m_script.takeFirst();
    m_kinds.removeFirst();
    return true;
}

Prompter::Answer ScriptedPrompter::message(Kind kind, const QString &caption, const QString &text)
{
    m_shown.append({Call::Message, kind, caption, text, {}});
    // The answer-all mode applies only when the next scripted call is not a message, so a scripted
    // message answer still comes first. For questions an Ok setting becomes Yes. Example:
    // setAnswerAllMessages(true, Answer::No) answers questions with No and plain messages with Ok.
    if (m_answerAll && (m_script.isEmpty() || m_kinds.first() != Call::Message))
        return (kind == Kind::Question || kind == Kind::CarefulQuestion)
            ? (m_answerAllWith == Answer::Ok ? Answer::Yes : m_answerAllWith)
            : Answer::Ok;
    QVariant answer;
    if (!take(Call::Message, text, &answer))
        return (kind == Kind::Question || kind == Kind::CarefulQuestion) ? Answer::No : Answer::Ok;
    // The script holds the int stored by expectMessage, and it is cast back to Answer.
    return Answer(answer.toInt());
}

std::optional<int> ScriptedPrompter::choose(const QString &caption, const QString &text, const QStringList &buttons)
{
    m_shown.append({Call::Choice, Kind::Question, caption, text, buttons});
    QVariant answer;
    // An invalid QVariant in the script stands for closing the box, and it gives nullopt just as
    // an unscripted call does.
    if (!take(Call::Choice, text, &answer) || !answer.isValid())
        return std::nullopt;
    return answer.toInt();
}

std::optional<QString> ScriptedPrompter::input(const QString &caption, const QString &prompt,
                                               const QString &)
{
    m_shown.append({Call::Input, Kind::Question, caption, prompt, {}});
    QVariant answer;
    if (!take(Call::Input, prompt, &answer) || !answer.isValid())
        return std::nullopt;
    return answer.toString();
}

std::optional<QString> ScriptedPrompter::openFile(const QString &caption, const QString &, const QString &)
{
    m_shown.append({Call::OpenFile, Kind::Question, caption, {}, {}});
    QVariant answer;
    // File dialogs have no prompt, so the caption is the text reported when a call is unscripted.
    if (!take(Call::OpenFile, caption, &answer) || !answer.isValid())
        return std::nullopt;
    return answer.toString();
}

std::optional<QStringList> ScriptedPrompter::openFiles(const QString &caption, const QString &, const QString &)
{
    // openFiles records the same OpenFile kind as openFile, so a single expectOpenFile serves
    // either method. toStringList turns a lone QString into a list of one element.
    m_shown.append({Call::OpenFile, Kind::Question, caption, {}, {}});
    QVariant answer;
    if (!take(Call::OpenFile, caption, &answer) || !answer.isValid())
        return std::nullopt;
    return answer.toStringList();
}

std::optional<QString> ScriptedPrompter::saveFile(const QString &caption, const QString &, const QString &)
{
    m_shown.append({Call::SaveFile, Kind::Question, caption, {}, {}});
    QVariant answer;
    if (!take(Call::SaveFile, caption, &answer) || !answer.isValid())
        return std::nullopt;
    return answer.toString();
}

std::optional<QString> ScriptedPrompter::folder(const QString &caption, const QString &)
{
    m_shown.append({Call::Folder, Kind::Question, caption, {}, {}});
    QVariant answer;
    if (!take(Call::Folder, caption, &answer) || !answer.isValid())
        return std::nullopt;
    return answer.toString();
}

std::optional<quint32> ScriptedPrompter::colour(const QString &caption, quint32)
{
    m_shown.append({Call::Colour, Kind::Question, caption, {}, {}});
    QVariant answer;
    if (!take(Call::Colour, caption, &answer) || !answer.isValid())
        return std::nullopt;
    return answer.toUInt();
}

QList<ScriptedPrompter::Shown> ScriptedPrompter::messages() const
{
    // Keeps only the message boxes, in the order they were asked, including those answered by the
    // answer-all mode.
    QList<Shown> result;
    for (const auto &s : m_shown)
        if (s.call == Call::Message)
            result << s;
    return result;
}
