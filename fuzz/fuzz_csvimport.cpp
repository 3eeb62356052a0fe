// CSV import: a file is taken exactly when it is valid UTF-8 (else the first bad byte and its
// line are named), records without quoted fields are the file's lines that hold more than
// blanks, quoted fields without a known end name a line with a quote, fields are split at
// every separator character, values written the way the export writes them read back as
// written, numbers are finite, and dates give a real day or the no-date placeholder.
#include "db/dayscale.h"
#include "devices/valuetext.h"
#include "fuzzsupport.h"
#include "import/csvtext.h"
#include "import/importdates.h"

#include <QStringDecoder>
#include <cmath>

namespace {

// Whether bytes are well-formed UTF-8, told by Qt's own decoder (a leading byte-order mark kept, a
// sequence cut short at the end an error).
bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    (void)text;
    return !decoder.hasError();
}

// The lines of a text the plain way: CR LF, LF and CR each end one; a break at the very end
// starts no line.
QStringList plainLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (text.isEmpty())
        return {};
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

qsizetype separatorsIn(QStringView record, const QString &separator)
{
    qsizetype n = 0;
    for (const QChar c : record)
        n += separator.contains(c) ? 1 : 0;
    return n;
}

// A record as the export writes it: every value quoted, its quotes doubled, each followed by ";".
QString exportedRecord(const QStringList &values)
{
    QString line;
    for (QString v : values)
        line += u'"' + v.replace(u'"', QStringLiteral("\"\"")) + QStringLiteral("\";");
    return line;
}

void checkDates(const QStringList &fields)
{
    static const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    static const ImportDateReader reader(czech);
    static const QString shownFormat = ValueText(czech).dateFormat();
    static const QDateTime none = DayScale::placeholder();
    for (const QString &field : fields) {
        const QDateTime value = reader.read(field);
        FUZZ_REQUIRE(value.isValid());
        FUZZ_REQUIRE(reader.read(field) == value);
        if (value == none)
            continue;
        // A day read from a file reads again from the form the program shows it in.
        const QDateTime again = reader.read(czech.toString(value.date(), shownFormat));
        FUZZ_REQUIRE(again.date() == value.date());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the separator, the rest is the file.
    static const QString separators[] = {QStringLiteral(";"), QStringLiteral(","), QStringLiteral(",;"),
                                         QStringLiteral("\t"), QString()};
    const QString separator = separators[data[0] % 5];
    const QByteArray file = bytes(data + 1, size - 1);

    CsvText csv;
    csv.setSeparator(separator);
    CsvText::ReadError error;
    const bool valid = isUtf8(file);
    const bool read = csv.setBytes(file, &error);
    FUZZ_REQUIRE(read == valid);
    if (!read) {
        FUZZ_REQUIRE(error.offset >= 0 && error.offset < file.size());
        const QByteArray before = file.left(error.offset);
        FUZZ_REQUIRE(isUtf8(before));
        FUZZ_REQUIRE(error.line == before.count('\n') + 1);
        return 0;
    }

    // Without quoted fields a record is a line that holds more than blanks, and a field ends at
    // each separator character; every other line is counted as blank.
    QByteArray text = file;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    const QStringList allLines = plainLines(QString::fromUtf8(text));
    QStringList lines;
    QList<int> lineNumbers;
    for (int i = 0; i < allLines.size(); ++i) {
        bool blank = true;
        for (const QChar c : allLines.at(i))
            blank = blank && (c == u' ' || c == u'\t');
        if (!blank) {
            lines << allLines.at(i);
            lineNumbers << i + 1;
        }
    }
    FUZZ_REQUIRE(csv.recordCount() == lines.size());
    FUZZ_REQUIRE(csv.blankLineCount() == allLines.size() - lines.size());
    FUZZ_REQUIRE(csv.quoteProblemLine() == 0);
    for (int i = 0; i < csv.recordCount(); ++i) {
        FUZZ_REQUIRE(csv.record(i) == lines.at(i));
        if (i < 4 || i == csv.recordCount() - 1)
            FUZZ_REQUIRE(csv.fileLine(i) == lineNumbers.at(i));
        const QStringList fields = csv.fields(i);
        FUZZ_REQUIRE(fields.size() == separatorsIn(csv.record(i), separator) + 1);
        for (const QString &field : fields) {
            const double number = CsvText::parseNumber(field);
            FUZZ_REQUIRE(std::isfinite(number));
        }
        if (i < 4)
            checkDates(fields);
    }

    // Quoted fields only join lines, and a record without quotes splits as before. A quoted
    // field without a known end is named by a line of the file that holds a quote; the
    // suggestion to read quoted depends on nothing but the file and the separator.
    const bool suggested = csv.suggestsQuotedFields();
    FUZZ_REQUIRE(!suggested || text.contains('"') || csv.looksLikeOwnExport());
    const int plainCount = csv.recordCount();
    csv.setQuotedFields(true);
    FUZZ_REQUIRE(csv.suggestsQuotedFields() == suggested);
    FUZZ_REQUIRE(csv.recordCount() <= plainCount);
    if (const int problem = csv.quoteProblemLine()) {
        FUZZ_REQUIRE(problem >= 1 && problem <= allLines.size());
        FUZZ_REQUIRE(allLines.at(problem - 1).contains(u'"'));
    }
    for (int i = 1; i < csv.recordCount(); ++i)
        FUZZ_REQUIRE(csv.fileLine(i) > csv.fileLine(i - 1));
    CsvText plain;
    plain.setSeparator(separator);
    for (int i = 0; i < csv.recordCount(); ++i) {
        const QString record = csv.record(i);
        // (A record that starts with U+FEFF would lose it to the decoder as a byte-order mark.)
        if (record.contains(u'"') || record.startsWith(QChar(0xFEFF)))
            continue;
        FUZZ_REQUIRE(plain.setBytes(record.toUtf8(), nullptr));
        FUZZ_REQUIRE(plain.recordCount() <= 1);
        if (plain.recordCount() == 1)
            FUZZ_REQUIRE(csv.fields(i) == plain.fields(0));
    }

    // Values written the way the export writes them read back exactly, line breaks, quotes
    // and separators inside them included.
    QStringList values = csv.recordCount() > 0 ? csv.fields(0) : QStringList{QString()};
    if (values.size() > 1)
        values << QString::fromUtf8(text.left(64)); // one value straight from the file as well
    const QString exported = QChar(0xFEFF) + QStringLiteral("a;b\r\n") + exportedRecord(values)
                             + QStringLiteral("\r\n");
    CsvText back;
    back.setQuotedFields(true);
    FUZZ_REQUIRE(back.setBytes(exported.toUtf8(), nullptr));
    FUZZ_REQUIRE(back.recordCount() == 2);
    FUZZ_REQUIRE(back.fields(1) == values + QStringList{QString()});
    bool multiLine = false;
    for (const QString &v : values)
        multiLine = multiLine || v.contains(u'\n') || v.contains(u'\r');
    if (!multiLine)
        FUZZ_REQUIRE(back.looksLikeOwnExport());
    return 0;
}
