#pragma once

#include "base/lexicon.h"
#include "db/unstorabletext.h"
#include "import/csvtext.h"
#include "import/importstore.h"

#include <QString>
#include <QStringList>

// The message-table texts of the CSV import.
namespace ImportMessages {

inline constexpr int SeparatorPrompt = 12;    // "zadejte hodnotu oddělovače"
inline constexpr int ColumnWord = 13;         // "sloupec"
inline constexpr int PleaseWait = 37;         // "prosím čekejte"
inline constexpr int WrongEncoding = 112;     // the hint after an error while a file is read
inline constexpr int StartLinePrompt = 113;   // "importovat od řádku:"
inline constexpr int ImportFinished = 114;    // "import dokončen"
inline constexpr int StartLineNotNumber = 200; // the start line is not a whole number from 1
inline constexpr int InvalidUtf8 = 201;       // %1 line, %2 byte offset
inline constexpr int LinesImported = 202;     // %1 lines
inline constexpr int StoppedAtLine = 203;     // %1 lines, %2 the failing line
inline constexpr int Cancelled = 204;         // %1 lines
inline constexpr int DuplicateDevices = 205;  // %1 lines, a question
inline constexpr int DuplicateContacts = 206; // %1 lines, a question
inline constexpr int LikeExistingRows = 207;  // %1 lines, the headless command's line
inline constexpr int QuoteProblem = 208;      // %1 the line where the quoted field begins
inline constexpr int BlankLinesSkipped = 209; // %1 lines
inline constexpr int UnreadableDates = 210;   // %1 values, %2 the first lines
inline constexpr int UnreadableNumbers = 211; // %1 values, %2 the first lines
inline constexpr int StrictRefused = 212;
inline constexpr int UnstorableTextAtLine = 193; // %1 the line, %2 the field

inline QString text(const Lexicon &lexicon, int number, int a)
{
    return lexicon.text(number).arg(a);
}
inline QString text(const Lexicon &lexicon, int number, int a, int b)
{
    return lexicon.text(number).arg(a).arg(b);
}
// The lines that tell what the import could not take as the file has it: blank lines left
// out, values that went in as the empty value. Empty when there is nothing to tell.
inline QStringList notes(const Lexicon &lexicon, int blankLines, const ImportStore::Unreadable &unreadable)
{
    const auto lines = [](const QList<int> &numbers, int count) {
        QStringList words;
        for (const int n : numbers)
            words << QString::number(n);
        if (count > numbers.size())
            words << QStringLiteral("…");
        return words.join(QStringLiteral(", "));
    };
    QStringList result;
    if (blankLines > 0)
        result << lexicon.text(BlankLinesSkipped).arg(blankLines);
    if (unreadable.dates > 0)
        result << lexicon.text(UnreadableDates).arg(unreadable.dates).arg(lines(unreadable.dateLines, unreadable.dates));
    if (unreadable.numbers > 0)
        result << lexicon.text(UnreadableNumbers)
                      .arg(unreadable.numbers)
                      .arg(lines(unreadable.numberLines, unreadable.numbers));
    return result;
}

// Why an import stopped, in the person's words where the program knows them, else the
// engine's own text.
inline QString failure(const Lexicon &lexicon, const ImportStore::Outcome &outcome)
{
    if (outcome.errorKind == UnstorableText::kindName())
        return lexicon.text(UnstorableTextAtLine).arg(outcome.failedLine).arg(outcome.errorText);
    return outcome.errorText;
}

inline QString invalidUtf8(const Lexicon &lexicon, const CsvText::ReadError &error)
{
    return lexicon.text(InvalidUtf8).arg(error.line).arg(error.offset);
}

} // namespace ImportMessages
