#pragma once

#include <QString>
#include <string_view>
#include <vector>

// SQL LIKE matching ("%" any run, "_" one character, an optional escape character) that
// ignores letter case for every script, not only ASCII. Letters are compared by their simple
// case folding, one code point at a time ("ß" does not match "ss").
namespace UnicodeLike {

// A pattern read once and matched against many texts, both in UTF-8: the engine's own form,
// so a row's text is read where it lies. ASCII is folded inline; only other characters go
// through the Unicode tables. Bytes that are not valid UTF-8 count as one character each and
// equal only themselves.
class Pattern
{
public:
    // `escape` 0: no escape character.
    explicit Pattern(std::string_view utf8, char32_t escape = 0);

    bool matches(std::string_view utf8Text) const;
    char32_t escape() const { return m_escape; }

private:
    struct Token
    {
        enum Kind : unsigned char { Literal, AnyOne, AnyRun } kind;
        char32_t ch; // folded
    };
    // For the token after each "%": whether a text byte can begin a character that matches
    // it, so the search for where the run ends skips other bytes without decoding them.
    struct StartBytes
    {
        bool can[256];
    };
    static StartBytes startBytesFor(const Token *token);

    std::vector<Token> m_tokens;
    std::vector<StartBytes> m_starts; // by token index; filled after an "%" only
    char32_t m_escape;
};

// The first code point of `utf8` and its length in bytes (0 for empty text); see Pattern for
// bytes that are not valid UTF-8.
char32_t decode(std::string_view utf8, size_t &length);

bool matches(const QString &pattern, const QString &text, QChar escape = QChar());

} // namespace UnicodeLike
