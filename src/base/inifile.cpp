#include "base/inifile.h"

#include "base/exportfile.h"

#include "base/fileutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

QString decode(const QByteArray &data, IniFile::Encoding encoding)
{
    if (encoding == IniFile::Encoding::Utf8) {
        // The decoder skips a leading byte-order mark by itself.
        QStringDecoder utf8(QStringConverter::Utf8);
        return utf8(data);
    }
    std::optional<QStringConverter::Encoding> fromBom;
    if (data.startsWith("\xEF\xBB\xBF"))
        fromBom = QStringConverter::Utf8;
    else if (data.startsWith("\xFF\xFE"))
        fromBom = QStringConverter::Utf16LE;
    else if (data.startsWith("\xFE\xFF"))
        fromBom = QStringConverter::Utf16BE;
    if (fromBom) {
        QStringDecoder decoder(*fromBom);
        return decoder(data);
    }
    QStringDecoder system(QStringConverter::System);
    QString text = system(data);
    // An 8-bit code page decodes every byte. Where the system's code page is UTF-8, a file
    // written in an 8-bit code page would turn into replacement characters and be spoiled at
    // the next rewrite; take its bytes one for one instead.
    if (system.hasError())
        text = QString::fromLatin1(data);
    return text;
}

} // namespace

bool IniFile::load(const QString &fileName, Encoding encoding, QString *error)
{
    m_lines.clear();
    QByteArray data;
    bool missing = false;
    if (!readRegularFile(fileName, &data, error, smallFileLimit, &missing)) {
        if (missing && error)
            error->clear(); // a missing file is an empty one
        return missing;
    }
    setText(decode(data, encoding));
    return true;
}

void IniFile::setText(const QString &text)
{
    m_lines.clear();
    const qsizetype firstBreak = text.indexOf(u'\n');
    if (firstBreak >= 0)
        m_lineEnd = (firstBreak > 0 && text.at(firstBreak - 1) == u'\r') ? QStringLiteral("\r\n")
                                                                         : QStringLiteral("\n");
    QStringList raws = text.split(u'\n');
    if (!raws.isEmpty() && raws.constLast().isEmpty())
        raws.removeLast(); // the break after the last line starts no line of its own
    for (QString &raw : raws) {
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        m_lines.append(parseLine(raw));
    }
}

QString IniFile::text() const
{
    QString out;
    for (const Line &line : m_lines) {
        // A line that keeps a carriage return of its own (CR CR LF in a file of LF lines) is
        // ended with CR LF, so that reading drops the break's CR and not the line's.
        out += line.raw;
        out += line.raw.endsWith(u'\r') ? QStringLiteral("\r\n") : m_lineEnd;
    }
    return out;
}

bool IniFile::save(const QString &fileName, QString *error) const
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), why);
        return false;
    };
    const QString refused = notAWritableFileReason(fileName);
    if (!refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create the folder %1").arg(QDir::toNativeSeparators(folder)));
    const QByteArray bytes = "\xEF\xBB\xBF" + text().toUtf8();
    QString why;
    if (!writeFileWhole(fileName, [&bytes](QIODevice &file) { file.write(bytes); }, &why))
        return fail(why);
    return true;
}

IniFile::Line IniFile::parseLine(const QString &raw)
{
    Line line;
    line.raw = raw;
    const QString trimmed = raw.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
        return line;
    if (trimmed.startsWith(u'[')) {
        const qsizetype close = trimmed.indexOf(u']');
        if (close > 0) {
            line.type = Line::Section;
            line.name = trimmed.mid(1, close - 1).trimmed();
        }
        return line;
    }
    const qsizetype equals = trimmed.indexOf(u'=');
    if (equals > 0) {
        line.type = Line::Key;
        line.name = trimmed.left(equals).trimmed();
        line.value = trimmed.mid(equals + 1).trimmed();
    }
    return line;
}

qsizetype IniFile::findKey(const QString &section, const QString &key) const
{
    bool inSection = section.isEmpty(); // keys above the first section header
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines.at(i);
        if (line.type == Line::Section)
            inSection = sameName(line.name, section);
        else if (inSection && line.type == Line::Key && sameName(line.name, key))
            return i;
    }
    return -1;
}

qsizetype IniFile::findSection(const QString &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines.at(i);
        if (line.type == Line::Section && sameName(line.name, section))
            return i;
    }
    return -1;
}

bool IniFile::hasSection(const QString &section) const
{
    return findSection(section) >= 0;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    return findKey(section, key) >= 0;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const qsizetype i = findKey(section, key);
    return i < 0 ? defaultValue : m_lines.at(i).value;
}

bool IniFile::parseInteger(const QString &text, qint64 *value)
{
    const QString t = text.trimmed();
    bool ok = false;
    qint64 v = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = t.mid(2);
        // toULongLong would take a sign or blanks after the prefix; hexadecimal has neither.
        if (!digits.isEmpty() && digits.size() <= 16
            && std::all_of(digits.begin(), digits.end(), isHexDigit)) {
            const qulonglong u = digits.toULongLong(&ok, 16);
            ok = ok && u <= std::numeric_limits<quint32>::max();
            v = qint64(u);
        }
    } else {
        v = t.toLongLong(&ok, 10);
    }
    if (!ok || v < std::numeric_limits<qint32>::min() || v > qint64(std::numeric_limits<quint32>::max()))
        return false;
    *value = v;
    return true;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    const qsizetype i = findKey(section, key);
    qint64 v = 0;
    if (i < 0 || !parseInteger(m_lines.at(i).value, &v))
        return defaultValue;
    return v != 0;
}

int IniFile::readInt(const QString &section, const QString &key, int defaultValue) const
{
    return int(readColour(section, key, quint32(defaultValue)));
}

quint32 IniFile::readColour(const QString &section, const QString &key, quint32 defaultValue) const
{
    const qsizetype i = findKey(section, key);
    qint64 v = 0;
    if (i < 0 || !parseInteger(m_lines.at(i).value, &v))
        return defaultValue;
    return quint32(v); // the 32-bit pattern, whether written signed or unsigned
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // Line breaks in a value would make new lines of their own when read again.
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' ');
    const qsizetype existing = findKey(section, key);
    if (existing >= 0) {
        Line &line = m_lines[existing];
        line.raw = line.name + u'=' + clean; // keeps the key's spelling as found
        line.value = clean.trimmed();
        return;
    }
    Line line = parseLine(key + u'=' + clean);
    const qsizetype header = section.isEmpty() ? -1 : findSection(section);
    if (header < 0 && section.isEmpty()) {
        // A key above the first section header.
        qsizetype at = 0;
        for (qsizetype i = 0; i < m_lines.size() && m_lines.at(i).type != Line::Section; ++i) {
            if (m_lines.at(i).type == Line::Key)
                at = i + 1;
        }
        m_lines.insert(at, line);
        return;
    }
    if (header < 0) {
        if (!m_lines.isEmpty() && !m_lines.constLast().raw.trimmed().isEmpty())
            m_lines.append(parseLine(QString()));
        m_lines.append(parseLine(u'[' + section + u']'));
        m_lines.append(line);
        return;
    }
    // After the last key of the section, so comments that head the next section stay there.
    qsizetype at = header + 1;
    for (qsizetype i = header + 1; i < m_lines.size() && m_lines.at(i).type != Line::Section; ++i) {
        if (m_lines.at(i).type == Line::Key)
            at = i + 1;
    }
    m_lines.insert(at, line);
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeInt(const QString &section, const QString &key, qint64 value)
{
    writeString(section, key, QString::number(value));
}
