#include "base/consoleprompter.h"

Prompter::Answer ConsolePrompter::message(Kind kind, const QString &caption, const QString &text)
{
    m_err << caption << ": " << text << Qt::endl;
    return (kind == Kind::Question || kind == Kind::CarefulQuestion) ? Answer::No : Answer::Ok;
}
