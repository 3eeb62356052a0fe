/*
 * Reads, checks and writes the text form of a language: a signature line, then [language],
 * [messages] and [captions] sections of key=text entries, closed by [end]. parse() decodes UTF-8,
 * walks the lines with a section state, unescapes each value and fills a fresh LanguageFile that
 * reaches `out` only when every check has passed, ending with problem() so that whatever reads can
 * also be written. toBytes() produces the same layout with escape() as the mirror of unescape(),
 * and write() runs problem() before touching the disk. read() adds the size-capped file read and
 * puts the file name before parse errors.
 */
#include "base/languagefile.h"

#include "base/exportfile.h"

#include "base/fileutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {
// Language files are a few tens of kilobytes; anything far larger is not one.
constexpr qint64 maximumFileSize = 8 * 1024 * 1024;

// Unknown marks a section header the reader does not recognise; its entries are still checked for
// syntax and escapes, then dropped.
enum class Section { None, Language, Messages, Captions, Unknown };

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Trims only blanks and tabs: escaped blanks (\s) and everything else stay.
QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Codes below 0x20 and DEL. Tab, line feed and carriage return are included, so each caller first
// lets through or escapes the ones it expects.
bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

// Half of a surrogate pair without its other half: UTF-8 cannot carry it as it stands.
bool isLoneSurrogate(const QString &text, qsizetype i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate())
        return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

QString escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u' ' && (i == 0 || i == text.size() - 1))
            out += QStringLiteral("\\s"); // a reader trims bare blanks at both ends
        else if (isControl(c) || isLoneSurrogate(text, i))
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

// Decodes the escapes that escape() writes and stops at the first bad one with `why` set, leaving
// a partial text that parse() then drops. A backslash at the end and any letter other than \, n,
// r, t, s and u are refused.
bool unescape(QStringView raw, QString *out, QString *why)
{
    out->clear();
    out->reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != u'\\') {
            *out += c;
            continue;
        }
        if (++i >= raw.size()) {
            *why = QStringLiteral("a backslash ends the line (write \\\\ for a backslash)");
            return false;
        }
        switch (raw[i].unicode()) {
        case u'\\': *out += u'\\'; break;
        case u'n': *out += u'\n'; break;
        case u'r': *out += u'\r'; break;
        case u't': *out += u'\t'; break;
        case u's': *out += u' '; break;
        case u'u': {
            // Exactly four digits: no sign, no blank, no prefix.
            bool ok = i + 4 < raw.size();
            for (qsizetype d = 1; ok && d <= 4; ++d)
                ok = isHexDigit(raw[i + d]);
            const uint code = ok ? raw.sliced(i + 1, 4).toUInt(&ok, 16) : 0;
            if (!ok) {
                *why = QStringLiteral("\\u must be followed by four hexadecimal digits");
                return false;
            }
            *out += QChar(char16_t(code));
            i += 4;
            break;
        }
        default:
            *why = QStringLiteral("unknown escape \\%1 (write \\\\ for a backslash)").arg(raw[i]);
            return false;
        }
    }
    return true;
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

bool failAt(QString *error, qsizetype line, const QString &why)
{
    return fail(error, QStringLiteral("line %1: %2").arg(line).arg(why));
}
} // namespace

// Exactly two ASCII letters in either case; parse() lowercases the code before this check, and
// toBytes() lowercases it on output.
bool LanguageFile::isValidCode(const QString &code)
{
    return code.size() == 2 && code[0].isLetter() && code[0].unicode() < 0x80
           && code[1].isLetter() && code[1].unicode() < 0x80;
}

// The rules follow the reader: surrounding blanks would be trimmed away, a leading [ or # would
// read as a section or a comment, the first = splits key from text, controls are refused as binary
// data, and keys are written unescaped, so a lone surrogate could not become UTF-8.
bool LanguageFile::isValidCaptionKey(const QString &key)
{
    if (key.isEmpty() || key != trimBlanks(key) || key.startsWith(u'[') || key.startsWith(u'#'))
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (key[i] == u'=' || isControl(key[i]) || isLoneSurrogate(key, i))
            return false;
    }
    return true;
}

QString LanguageFile::problem() const
{
    if (name.trimmed().isEmpty() || name != name.trimmed())
        return QStringLiteral("The language name is empty or starts or ends with a blank.");
    for (const QChar c : name) {
        if (isControl(c))
            return QStringLiteral("The language name contains a control character.");
    }
    if (!isValidCode(code))
        return QStringLiteral("The language code \"%1\" is not two letters (ISO 639).").arg(code);
    // QMap keeps its keys sorted, so the first key is the smallest and one check covers every
    // number.
    if (!messages.isEmpty() && messages.firstKey() < 0)
        return QStringLiteral("Message numbers cannot be negative.");
    for (auto it = captions.constBegin(); it != captions.constEnd(); ++it) {
        if (!isValidCaptionKey(it.key()))
            return QStringLiteral("The caption key \"%1\" cannot be stored.").arg(it.key());
    }
    return {};
}

bool LanguageFile::parse(const QByteArray &bytes, LanguageFile *out, QString *error)
{
    // The cap is checked before decoding, so an oversized file is refused without building its
    // text; a file of only whitespace counts as empty.
    if (bytes.size() > maximumFileSize)
        return fail(error, QStringLiteral("The file is too large to be a language file."));
    if (bytes.trimmed().isEmpty())
        return fail(error, QStringLiteral("The file is empty."));
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3); // a byte order mark that Windows editors add
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        return fail(error, QStringLiteral("The file is not UTF-8 text."));

    // Splitting on line feed alone and chopping one trailing carriage return accepts both kinds of
    // line end; any other carriage return is then refused as binary data.
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    LanguageFile file;
    Section section = Section::None;
    bool ended = false;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const qsizetype lineNumber = index + 1;
        QStringView line = lines[index];
        if (line.endsWith(u'\r'))
            line.chop(1);
        for (const QChar c : line) {
            if (isControl(c) && c != u'\t')
                return failAt(error, lineNumber, QStringLiteral("binary data in the file"));
        }
        const QStringView trimmed = trimBlanks(line);
        // The signature line is compared after trimming blanks and tabs and is never read as an
        // entry.
        if (index == 0) {
            if (trimmed != QLatin1StringView(signature))
                return fail(error,
                            QStringLiteral("Not a language file: the first line must be %1.")
                                .arg(QLatin1StringView(signature)));
            continue;
        }
        // Blank lines and # comments are skipped before the [end] check, so they may still follow
        // [end].
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        if (ended)
            return failAt(error, lineNumber, QStringLiteral("text after [end]"));
        if (trimmed.startsWith(u'[')) {
            if (!trimmed.endsWith(u']'))
                return failAt(error, lineNumber, QStringLiteral("a section name must end with ]"));
            // Section names are trimmed and lowercased, so [ Messages ] selects the messages
            // section.
            const QString name = trimmed.sliced(1, trimmed.size() - 2).trimmed().toString().toLower();
            if (name == u"language")
                section = Section::Language;
            else if (name == u"messages")
                section = Section::Messages;
            else if (name == u"captions")
                section = Section::Captions;
            else if (name == u"end")
                ended = true;
            else
                section = Section::Unknown; // left for newer versions of the format
            continue;
        }
        // The first = splits, so a text may contain = but a key may not; both sides lose
        // surrounding blanks before the text is unescaped, which is why \s survives at either end.
        const qsizetype equals = trimmed.indexOf(u'=');
        if (equals < 0)
            return failAt(error, lineNumber, QStringLiteral("expected key=text"));
        if (section == Section::None)
            return failAt(error, lineNumber, QStringLiteral("an entry before the first section"));
        const QString key = trimBlanks(trimmed.first(equals)).toString();
        QString value;
        QString why;
        if (!unescape(trimBlanks(trimmed.sliced(equals + 1)), &value, &why))
            return failAt(error, lineNumber, why);
        switch (section) {
        // Keys other than name and code are ignored; a repeated key overwrites the earlier value,
        // as a repeated message number or caption key does below.
        case Section::Language:
            if (key == u"name")
                file.name = value;
            else if (key == u"code")
                file.code = value.toLower();
            break;
        case Section::Messages: {
            bool ok = false;
            // The key is read as a base-10 int, so 12 and 012 both name message 12 and the later
            // line wins.
            const int number = key.toInt(&ok);
            if (!ok || number < 0)
                return failAt(error, lineNumber,
                              QStringLiteral("\"%1\" is not a message number").arg(key));
            file.messages.insert(number, value);
            break;
        }
        case Section::Captions:
            if (!isValidCaptionKey(key))
                return failAt(error, lineNumber, QStringLiteral("empty caption key"));
            file.captions.insert(key, value);
            break;
        case Section::None:
        case Section::Unknown:
            break;
        }
    }
    // The closing [end] is required, so a file cut short is refused rather than read as a smaller
    // language.
    if (!ended)
        return fail(error, QStringLiteral("The file is incomplete: the closing [end] line is missing."));
    if (file.name.trimmed().isEmpty())
        return fail(error, QStringLiteral("The file names no language (name= in [language])."));
    if (!isValidCode(file.code))
        return fail(error, QStringLiteral("The language code \"%1\" is not two letters (ISO 639).")
                               .arg(file.code));
    // A name whose ends came from escapes, such as \sDeutsch, is trimmed here to Deutsch rather
    // than refused by problem().
    file.name = file.name.trimmed();
    // What the writer would refuse (a line break in the name, say) is refused here too, so
    // every file that reads can be written back.
    const QString why = file.problem();
    if (!why.isEmpty())
        return fail(error, why);
    *out = std::move(file);
    return true;
}

bool LanguageFile::read(const QString &path, LanguageFile *out, QString *error)
{
    QByteArray bytes;
    QString why;
    if (!readRegularFile(path, &bytes, &why, maximumFileSize))
        return fail(error, QStringLiteral("Cannot read %1").arg(why));
    if (!parse(bytes, out, &why))
        return fail(error, QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), why));
    return true;
}

// Sections come out in a fixed order, messages by ascending number and captions sorted by key,
// since both maps iterate in key order. Nothing is checked here; write() runs problem() first.
QByteArray LanguageFile::toBytes() const
{
    QString text;
    text += QLatin1StringView(signature) + u'\n';
    text += QStringLiteral("# Tarnvik language file, UTF-8. One entry per line: key=text.\n"
                           "# Escapes in texts: \\n line break, \\t tab, \\\\ backslash,\n"
                           "# \\s blank (needed where a text starts or ends with a blank).\n");
    text += QStringLiteral("\n[language]\nname=%1\ncode=%2\n").arg(escape(name), code.toLower());
    text += QStringLiteral("\n[messages]\n");
    for (auto it = messages.constBegin(); it != messages.constEnd(); ++it)
        text += QString::number(it.key()) + u'=' + escape(it.value()) + u'\n';
    text += QStringLiteral("\n[captions]\n");
    for (auto it = captions.constBegin(); it != captions.constEnd(); ++it)
        text += it.key() + u'=' + escape(it.value()) + u'\n';
    text += QStringLiteral("\n[end]\n");
    return text.toUtf8();
}

bool LanguageFile::write(const QString &path, QString *error) const
{
    const QString why = problem();
    if (!why.isEmpty())
        return fail(error, why);
    // The folder is made before notAWritableFileReason() judges the path, and nothing is written
    // while that gives a reason.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(error, QStringLiteral("Cannot create the folder of %1").arg(path));
    const QString refused = notAWritableFileReason(path);
    if (!refused.isEmpty())
        return fail(error, refused);
    const QByteArray bytes = toBytes();
    QString failure;
    if (!writeFileWhole(path, [&bytes](QIODevice &f) { f.write(bytes); }, &failure))
        return fail(error, QStringLiteral("Cannot write %1: %2").arg(path, failure));
    return true;
}
