#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// One CSV file read for import: UTF-8 text (a leading byte-order mark dropped) cut into
// records. A record is a line of the file (CR LF, LF or CR ends it; a break at the very end
// adds no empty line). With quoted fields on, a line break inside double quotes belongs to
// the field, so a record may span several lines of the file.
//
// Fields: every character of the separator separates (",;" splits at each comma and each
// semicolon; an empty separator leaves the whole record one field). Each field is cleaned
// (cleanField). With quoted fields on, a field that starts with a double quote runs to its
// closing quote, separators and line breaks inside it included, "" stands for one quote, and
// its text is taken as written, without cleaning.
class CsvText
{
public:
    struct ReadError
    {
        int line = 0;       // 1-based line of the file where the bad byte stands
        qint64 offset = 0;  // its byte offset in the file
    };

    // Reads a file; false with `error` set when it is not valid UTF-8, false with
    // `systemError` set when it cannot be read at all.
    bool load(const QString &path, ReadError *error, QString *systemError);
    // The same for bytes already in memory (tests, the headless command's checks).
    bool setBytes(const QByteArray &bytes, ReadError *error);

    void setSeparator(const QString &separator) { m_separator = separator; }
    QString separator() const { return m_separator; }
    // Switching quoted fields changes where records end: records are cut again.
    void setQuotedFields(bool on);
    bool quotedFields() const { return m_quoted; }

    int recordCount() const { return int(m_records.size()); }
    // The cleaned fields of record `index` (0-based).
    QStringList fields(int index) const;
    // The same as views into the text, or into `unquoted` for quoted fields: valid until the
    // next call with the same `unquoted`, or a change of this object.
    void fieldViews(int index, QList<QStringView> &views, QString &unquoted) const;
    QStringView record(int index) const;

    // Whether the text looks like this program's own CSV export: a byte-order mark, and a
    // second line whose every field is quoted or empty and which ends with the separator.
    bool looksLikeOwnExport() const { return m_ownExport; }

    // The field cleaning rule: blanks and control characters trimmed from both ends, then one
    // leading double quote and one trailing double quote removed.
    static QString cleanField(QStringView field);
    static QStringView cleanedView(QStringView field);
    // The number rule: "." and "," both read as the decimal separator; text that is not a
    // number (or not a finite one) gives 0.
    static double parseNumber(QStringView cleaned);

private:
    void cut();
    // Looked at for every character of the file: one character compared at once.
    bool isSeparator(QChar c) const
    {
        return m_separator.size() == 1 ? c == m_separator.front() : m_separator.contains(c);
    }

    QString m_text;
    QList<QPair<qsizetype, qsizetype>> m_records; // start and length in m_text
    QString m_separator = QStringLiteral(";");
    bool m_quoted = false;
    bool m_bom = false;
    bool m_ownExport = false;
};

// The names of the file's columns as the preview titles them: message 13 followed by the
// index, "sloupec0", "sloupec1", ...
QString csvColumnName(const QString &word, int index);
