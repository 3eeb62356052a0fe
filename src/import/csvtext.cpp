#include "import/csvtext.h"

#include <QFile>
#include <charconv>
#include <cstring>
#include <cmath>
#include <optional>

namespace {
// The offset of the first byte that is not part of a well-formed UTF-8 sequence (overlong
// forms, surrogates and values above U+10FFFF included), or -1.
qint64 firstInvalidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qint64 n = bytes.size();
    qint64 i = 0;
    while (i < n) {
        // Plain ASCII, the bulk of a file, eight bytes at a time.
        if (i + 8 <= n) {
            quint64 eight;
            std::memcpy(&eight, p + i, 8);
            if ((eight & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more;
        unsigned int lowest;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            lowest = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            lowest = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            lowest = 0x10000;
        } else {
            return i;
        }
        unsigned int value = c & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return i;
            value = (value << 6) | (p[i + k] & 0x3F);
        }
        if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return i;
        i += more + 1;
    }
    return -1;
}

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20 || c.isSpace() || c.category() == QChar::Other_Control;
}
} // namespace

QString csvColumnName(const QString &word, int index)
{
    return word + QString::number(index);
}

bool CsvText::load(const QString &path, ReadError *error, QString *systemError)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (systemError)
            *systemError = file.errorString();
        return false;
    }
    return setBytes(file.readAll(), error);
}

bool CsvText::setBytes(const QByteArray &bytes, ReadError *error)
{
    m_text.clear();
    m_records.clear();
    m_ownExport = false;
    const qint64 bad = firstInvalidUtf8(bytes);
    if (bad >= 0) {
        if (error) {
            error->offset = bad;
            error->line = int(bytes.left(bad).count('\n')) + 1;
        }
        return false;
    }
    m_bom = bytes.startsWith("\xEF\xBB\xBF");
    m_text = QString::fromUtf8(m_bom ? bytes.mid(3) : bytes);
    cut();
    if (m_bom) {
        // The program's own export: captions, then every value quoted and followed by ";".
        CsvText plain;
        plain.m_text = m_text;
        plain.m_separator = QStringLiteral(";");
        plain.cut();
        if (plain.recordCount() >= 2) {
            const QStringView second = plain.record(1);
            m_ownExport = second.endsWith(u';') && (second.startsWith(u'"') || second.startsWith(u';'));
        }
    }
    return true;
}

void CsvText::setQuotedFields(bool on)
{
    if (on == m_quoted)
        return;
    m_quoted = on;
    cut();
}

void CsvText::cut()
{
    m_records.clear();
    const QChar *t = m_text.constData();
    const qsizetype n = m_text.size();
    qsizetype start = 0;
    bool inQuotes = false;
    bool fieldStart = true;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = t[i];
        if (m_quoted) {
            if (inQuotes) {
                if (c == u'"') {
                    if (i + 1 < n && t[i + 1] == u'"')
                        ++i;
                    else
                        inQuotes = false;
                }
                continue;
            }
            if (c == u'"' && fieldStart) {
                inQuotes = true;
                fieldStart = false;
                continue;
            }
            if (isSeparator(c)) {
                fieldStart = true;
                continue;
            }
            if (c == u' ' || c == u'\t') // blanks before an opening quote
                continue;
            if (c != u'\r' && c != u'\n')
                fieldStart = false;
        }
        if (c == u'\r' || c == u'\n') {
            m_records.append({start, i - start});
            if (c == u'\r' && i + 1 < n && t[i + 1] == u'\n')
                ++i;
            start = i + 1;
            fieldStart = true;
        }
    }
    if (start < n)
        m_records.append({start, n - start});
}

QStringView CsvText::record(int index) const
{
    const auto &r = m_records.at(index);
    return QStringView(m_text).mid(r.first, r.second);
}

QStringList CsvText::fields(int index) const
{
    QList<QStringView> views;
    QString unquoted;
    fieldViews(index, views, unquoted);
    QStringList result;
    result.reserve(views.size());
    for (const QStringView v : std::as_const(views))
        result << v.toString();
    return result;
}

void CsvText::fieldViews(int index, QList<QStringView> &views, QString &unquoted) const
{
    const QStringView line = record(index);
    views.clear();
    unquoted.resize(0); // keeps its room
    if (!m_quoted) {
        qsizetype from = 0;
        for (qsizetype i = 0; i < line.size(); ++i)
            if (isSeparator(line[i])) {
                views << cleanedView(line.mid(from, i - from));
                from = i + 1;
            }
        views << cleanedView(line.mid(from));
        return;
    }
    // Quoted values are written out into `unquoted`, which never outgrows the record, so the
    // views into it stay valid.
    unquoted.reserve(line.size());
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (true) {
        // Blanks before an opening quote do not count; without a quote the field is plain.
        qsizetype k = i;
        while (k < n && (line[k] == u' ' || line[k] == u'\t') && !isSeparator(line[k]))
            ++k;
        if (k < n && line[k] == u'"') {
            const qsizetype start = unquoted.size();
            qsizetype j = k + 1;
            while (j < n) {
                if (line[j] == u'"') {
                    if (j + 1 < n && line[j + 1] == u'"') {
                        unquoted += u'"';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                unquoted += line[j++];
            }
            // Anything between the closing quote and the next separator is kept as written.
            while (j < n && !isSeparator(line[j]))
                unquoted += line[j++];
            views << QStringView(unquoted).mid(start);
            if (j >= n)
                break;
            i = j + 1;
        } else {
            qsizetype j = i;
            while (j < n && !isSeparator(line[j]))
                ++j;
            views << cleanedView(line.mid(i, j - i));
            if (j >= n)
                break;
            i = j + 1;
        }
    }
}

QStringView CsvText::cleanedView(QStringView field)
{
    qsizetype from = 0;
    qsizetype to = field.size();
    while (from < to && isBlankOrControl(field[from]))
        ++from;
    while (to > from && isBlankOrControl(field[to - 1]))
        --to;
    if (from < to && field[from] == u'"')
        ++from;
    if (to > from && field[to - 1] == u'"')
        --to;
    return field.mid(from, to - from);
}

QString CsvText::cleanField(QStringView field)
{
    return cleanedView(field).toString();
}

namespace {
// The common plain decimal, "-12", "1,5" or "3.25", read without building a string; nullopt
// for anything else. Short texts only, so the value never leaves the range of a double.
std::optional<double> plainDecimal(QStringView text)
{
    char digits[32];
    const qsizetype n = text.size();
    if (n == 0 || n > qsizetype(sizeof digits))
        return std::nullopt;
    qsizetype i = 0;
    if (text[0] == u'-')
        digits[i++] = '-';
    const qsizetype firstDigit = i;
    bool point = false;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            digits[i] = char(c);
        } else if ((c == u',' || c == u'.') && !point && i > firstDigit && i + 1 < n) {
            point = true;
            digits[i] = '.';
        } else {
            return std::nullopt;
        }
    }
    if (firstDigit == n)
        return std::nullopt;
    double value = 0;
    const auto read = std::from_chars(digits, digits + n, value);
    if (read.ec != std::errc() || read.ptr != digits + n)
        return std::nullopt;
    return value;
}
} // namespace

double CsvText::parseNumber(QStringView cleaned)
{
    if (const std::optional<double> plain = plainDecimal(cleaned))
        return *plain;
    QString text = cleaned.toString();
    for (QChar &c : text)
        if (c == u',')
            c = u'.';
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}
