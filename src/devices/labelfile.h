#pragma once

#include "devices/valuetext.h"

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

    // A value as the device list shows it (ValueText): NULL empty.
    QString displayText(const QVariant &value) const { return m_text.format(value); }

    // The label program in `folder`: "vandel2" when present, else "vandeloem" when present
    // (with ".exe" on Windows); empty when neither exists.
    static QString programIn(const QString &folder);

private:
    QString m_company;
    ValueText m_text;
    QStringList m_lines{QStringLiteral("kx")};
};
