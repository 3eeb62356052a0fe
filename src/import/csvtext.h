#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One CSV file read for import: UTF-8 text (a leading byte-order mark dropped) cut into
// records. A record is a line of the file (CR LF, LF or CR ends it; a break at the very end
// adds no empty line). With quoted fields on, a line break inside double quotes belongs to
// the field, so a record may span several lines of the file. A line that holds nothing but
// blanks is no record: it is skipped and counted.
//
// Fields: every character of the separator separates (",;" splits at each comma and each
// semicolon; an empty separator leaves the whole record one field). Each field is cleaned
// (cleanField). With quoted fields on, a field that starts with a double quote runs to its
// closing quote, separators and line breaks inside it included, "" stands for one quote, and
// its text is taken as written, without cleaning. A quoted field must close, and only blanks
// may stand between its closing quote and the next separator or line end: anything else is a
// quote problem (quoteProblemLine), which the import refuses rather than guess where the
// field ends.
//
// The file stays in memory as the UTF-8 bytes it was read as; records and fields are cut as
// byte ranges of it, and only what is asked for as text is decoded.
class CsvText
{
public:
    CsvText() { setSeparator(QStringLiteral(";")); }

    struct ReadError
    {
        int line = 0;       // 1-based line of the file where the bad byte stands
        qint64 offset = 0;  // its byte offset in the file
    };

    // Reads a file; false with `error` set when it is not valid UTF-8, false with
    // `systemError` set when it cannot be read at all (missing, not a regular file, larger
    // than importFileLimit).
    // A file that is not valid UTF-8 is taken from `codePage` (an 8-bit code page by its name,
    // "windows-1250"; empty: the system's) when that is not UTF-8 itself.
    bool load(const QString &path, ReadError *error, QString *systemError, const QString &codePage = QString());
    // The same for bytes already in memory (tests, the headless command's checks); the bytes
    // are shared, not copied.
    bool setBytes(const QByteArray &bytes, ReadError *error);

    void setSeparator(const QString &separator);
    QString separator() const { return m_separator; }
    // Switching quoted fields changes where records end: records are cut again.
    void setQuotedFields(bool on);
    bool quotedFields() const { return m_quoted; }

    int recordCount() const { return int(m_records.size()); }
    // Lines of the file that held nothing but blanks, left out of the records.
    int blankLineCount() const { return m_blankLines; }
    // The line of the file (from 1) where record `index` begins.
    int fileLine(int index) const;
    // With quoted fields on: the line of the file where the first quoted field begins that
    // does not close, or whose closing quote is followed by more text; 0 when there is none.
    int quoteProblemLine() const { return m_quoteProblemLine; }
    // The cleaned fields of record `index` (0-based).
    QStringList fields(int index) const;
    // The same as UTF-8 views into the file, or into `unquoted` for quoted fields: valid until
    // the next call with the same `unquoted`, or a change of this object.
    void fieldViews(int index, std::vector<std::string_view> &views, std::string &unquoted) const;
    QString record(int index) const;
    std::string_view recordBytes(int index) const;
    // Whether `view` lies in the file's own bytes (which stay until the next file is read).
    bool holds(std::string_view view) const
    {
        const std::less<const char *> before;
        const char *begin = m_bytes.constData();
        return !before(view.data(), begin) && !before(begin + m_bytes.size(), view.data() + view.size());
    }

    // Whether the text looks like this program's own CSV export: a byte-order mark, and a
    // second line whose every field is quoted or empty and which ends with the separator.
    bool looksLikeOwnExport() const { return m_ownExport; }
    // Whether the file should be read with quoted fields, judged from the whole of it for the
    // current separator: it looks like the program's own export, or it has quoted fields whose
    // quotes matter (a separator, a line break or a doubled quote inside them).
    bool suggestsQuotedFields() const;
    // The separator the file's first line suggests when nobody was asked: the one of ";", ","
    // and a tab that it holds most often (outside quotes), ";" when it holds none of them.
    QString likelySeparator() const;

    // The field cleaning rule: blanks and control characters trimmed from both ends, then one
    // leading double quote and one trailing double quote removed.
    static QString cleanField(QStringView field);
    static QStringView cleanedView(QStringView field);
    // The same rule on valid UTF-8.
    static std::string_view cleanedUtf8(std::string_view field);
    // The number rule: "." and "," both read as the decimal separator; text that is not a
    // number (or not a finite one) gives 0.
    static double parseNumber(QStringView cleaned);
    static double parseNumber(std::string_view cleanedUtf8);
    // The same, but false (and `value` 0) for text that is not a number, the empty text included.
    static bool readNumber(QStringView cleaned, double &value);
    static bool readNumber(std::string_view cleanedUtf8, double &value);
    // 8-bit text in `codePage` (empty: the system's) as UTF-8; nothing when that code page is
    // UTF-8 itself or unknown (`unknown` then says which).
    static std::optional<QByteArray> fromCodePage(const QByteArray &bytes, const QString &codePage, bool *unknown);
    // Valid UTF-8 as text, a byte-order mark at its start kept as the character it is.
    static QString decode(std::string_view utf8);

private:
    void cut();
    // The length of the separator character at byte `i` of `text`, 0 when none stands there.
    // Looked at for every byte of the file: an ASCII byte is one look into a table.
    qsizetype separatorAt(const char *text, qsizetype i, qsizetype n) const
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
            return m_asciiSeparator[c] ? 1 : 0;
        for (const std::string &s : m_wideSeparators)
            if (qsizetype(s.size()) <= n - i && std::string_view(text + i, s.size()) == s)
                return qsizetype(s.size());
        return 0;
    }

    QByteArray m_bytes;
    qsizetype m_begin = 0; // where the text starts in m_bytes, after a byte-order mark
    QList<QPair<qsizetype, qsizetype>> m_records; // start and length in m_bytes
    QString m_separator;
    std::array<bool, 128> m_asciiSeparator{};
    std::vector<std::string> m_wideSeparators; // the separator's other characters, as UTF-8
    bool m_quoted = false;
    bool m_bom = false;
    bool m_ownExport = false;
    int m_blankLines = 0;
    int m_quoteProblemLine = 0;
    bool m_quotesMatter = false; // a quoted field holds a separator, a line break or ""
};

// The names of the file's columns as the preview titles them: message 13 followed by the
// index, "sloupec0", "sloupec1", ...
QString csvColumnName(const QString &word, int index);
