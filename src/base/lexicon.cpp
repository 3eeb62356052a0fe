/*
 * Looks up numbered messages, preferring a loaded translation and falling back to the compiled-in
 * design text.
 */
#include "base/lexicon.h"

QString Lexicon::text(int number) const
{
    if (number < 0 || number >= count)
        return {};
    const auto it = m_translations.constFind(number);
    return it != m_translations.constEnd() ? *it : designText(number);
}

void Lexicon::setTranslations(const QHash<int, QString> &translations)
{
    m_translations = translations;
}
