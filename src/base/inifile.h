#pragma once

#include <QString>
#include <QStringList>
#include <QList>

// A whole INI file held in memory. Every line (comments, blank lines, keys the program does
// not know) is kept in order and written back as it was, so a rewrite only changes the keys
// that were written. Section and key names compare without regard to case.
class IniFile
{
public:
    enum class Encoding {
        Utf8,          // UTF-8; a byte-order mark is skipped when present
        BomElseSystem, // UTF-8 or UTF-16 by the byte-order mark, else the system's 8-bit code page
    };

    IniFile() = default;

    // Reads the whole file. A missing file gives an empty one and returns true; a file that
    // exists but cannot be read returns false with `error` set and leaves this one empty.
    bool load(const QString &fileName, Encoding encoding = Encoding::Utf8, QString *error = nullptr);

    // Replaces the content with `text` (as if read from a file).
    void setText(const QString &text);
    // The content as it would be written, without the byte-order mark.
    QString text() const;

    // Writes the whole content as UTF-8 with a byte-order mark through a temporary file that
    // replaces the old one only when complete. Creates the folder when missing. On failure
    // returns false with `error` set; the old file stays as it was.
    bool save(const QString &fileName, QString *error = nullptr) const;

    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;

    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = QString()) const;
    // Any integer other than 0 is true; a value that is no integer gives the default.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    // Decimal, or hexadecimal with a 0x prefix. Anything from -2147483648 to 4294967295
    // (0xFFFFFFFF) is taken as its 32-bit pattern, so 0xFFFFFFFF reads as -1. Out of range,
    // a fraction or no number at all: the default.
    int readInt(const QString &section, const QString &key, int defaultValue) const;
    // The same for a 32-bit colour 0x00BBGGRR, unsigned: -1 reads as 0xFFFFFFFF.
    quint32 readColour(const QString &section, const QString &key, quint32 defaultValue) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeBool(const QString &section, const QString &key, bool value); // 1 or 0
    void writeInt(const QString &section, const QString &key, qint64 value); // decimal

    // Parses an integer the way readInt does; false when it is none or out of range.
    static bool parseInteger(const QString &text, qint64 *value);

private:
    struct Line
    {
        enum Type { Other, Section, Key };
        Type type = Other;
        QString raw;   // the line as read or last written
        QString name;  // section name or key name, trimmed
        QString value; // key value, trimmed
    };

    static Line parseLine(const QString &raw);
    // Index of the key line, or -1. Looks through every section of that name, first match wins.
    qsizetype findKey(const QString &section, const QString &key) const;
    qsizetype findSection(const QString &section) const;

    QList<Line> m_lines;
    QString m_lineEnd = QStringLiteral("\r\n");
};
