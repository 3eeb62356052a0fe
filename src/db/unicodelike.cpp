#include "db/unicodelike.h"

#include <QList>

namespace UnicodeLike {

namespace {
struct Token
{
    enum Kind { Literal, AnyOne, AnyRun } kind;
    QChar ch;
};

QList<Token> tokenize(const QString &pattern, QChar escape)
{
    QList<Token> tokens;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (!escape.isNull() && c == escape && i + 1 < pattern.size())
            tokens.append(Token{Token::Literal, pattern.at(++i)});
        else if (c == u'%')
            tokens.append(Token{Token::AnyRun, QChar()});
        else if (c == u'_')
            tokens.append(Token{Token::AnyOne, QChar()});
        else
            tokens.append(Token{Token::Literal, c});
    }
    return tokens;
}
} // namespace

bool matches(const QString &pattern, const QString &text, QChar escape)
{
    const QString folded = text.toCaseFolded();
    QList<Token> tokens = tokenize(pattern, escape);
    for (Token &t : tokens)
        if (t.kind == Token::Literal)
            t.ch = QString(t.ch).toCaseFolded().at(0);

    // Greedy matching with one back-track point for the last "%", linear in practice.
    qsizetype ti = 0, si = 0, starToken = -1, starText = 0;
    while (si < folded.size()) {
        if (ti < tokens.size() && tokens[ti].kind == Token::AnyRun) {
            starToken = ti++;
            starText = si;
        } else if (ti < tokens.size()
                   && (tokens[ti].kind == Token::AnyOne || tokens[ti].ch == folded.at(si))) {
            ++ti;
            ++si;
        } else if (starToken >= 0) {
            ti = starToken + 1;
            si = ++starText;
        } else {
            return false;
        }
    }
    while (ti < tokens.size() && tokens[ti].kind == Token::AnyRun)
        ++ti;
    return ti == tokens.size();
}

} // namespace UnicodeLike
