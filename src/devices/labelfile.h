#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>

// The file kx.csv that the label program reads: UTF-8 with a byte-order mark, CR LF line ends,
// "kx" on the first line, then one line per device: every column of its row as display text
// followed by ";", then the company name and ";". Line breaks inside values are removed.
class LabelFile
{
public:
    explicit LabelFile(const QString &company, const QLocale &locale = QLocale());

    // Adds the line of one device row (the values of all its columns, in table order).
    void addDevice(const QList<QVariant> &row);
    QStringList lines() const { return m_lines; }

    // Writes the file whole through a temporary file; false with `error` set when it fails.
    bool write(const QString &path, QString *error = nullptr) const;

    // A value as the list shows it: dates in the short date with the time unless midnight,
    // booleans "True"/"False", numbers without group separators, NULL empty.
    QString displayText(const QVariant &value) const;

    // The label program in `folder`: "vandel2" when present, else "vandeloem" when present
    // (with ".exe" on Windows); empty when neither exists.
    static QString programIn(const QString &folder);

private:
    QString m_company;
    QLocale m_locale;
    QStringList m_lines{QStringLiteral("kx")};
};
