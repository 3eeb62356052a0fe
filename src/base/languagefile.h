#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// One language as stored in a `.lng` file: its name and ISO 639 code, the translated
// messages by number and the translated window captions by key
// ("<window class>.<control objectName>.<property>", e.g. "TForm1.novezarizenia.text").
// The text format is described in docs/languages.md.
struct LanguageFile
{
    static constexpr auto signature = "LANGUAGE_FILE";
    static constexpr auto extension = ".lng";

    QString name;
    QString code;
    QMap<int, QString> messages;
    QMap<QString, QString> captions;

    // Reads and checks a file. Never throws: a missing, unreadable, damaged or incomplete file
    // gives false with `error` saying what and where; `out` is then left untouched.
    static bool read(const QString &path, LanguageFile *out, QString *error = nullptr);
    static bool parse(const QByteArray &bytes, LanguageFile *out, QString *error = nullptr);

    // The file's text, and writing it whole (temporary file and rename) so that a failed
    // write leaves the old file as it was. Refuses a language the reader would not accept.
    QByteArray toBytes() const;
    bool write(const QString &path, QString *error = nullptr) const;

    // Why this language cannot be stored (empty name, bad code, unusable caption key);
    // empty when it can.
    QString problem() const;

    static bool isValidCode(const QString &code);
    static bool isValidCaptionKey(const QString &key);
};
