#pragma once

#include <QHash>
#include <QString>

// The numbered message table. Every text the program shows in a message box, status bar or
// dynamic caption is fetched from here by number, so that a language file can translate it.
// Czech is the design language and is compiled in; a language file overlays translations.
class Lexicon
{
public:
    static constexpr int count = 401;

    // Text number `number` in the design language; empty outside 0..count-1.
    static QString designText(int number);

    // Text number `number` in the current language; a number without translation falls
    // back to the design text, a number out of range gives the empty text.
    QString text(int number) const;
    QString operator()(int number) const { return text(number); }

    // Replaces the translations (number -> text); an empty map means the design language.
    void setTranslations(const QHash<int, QString> &translations);
    const QHash<int, QString> &translations() const { return m_translations; }

private:
    QHash<int, QString> m_translations;
};
