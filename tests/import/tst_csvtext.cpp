/*
 * Checks the import text reader from the outside, with one data-driven pair of slots for each
 * rule: cleaning fields, reading numbers, splitting bytes into records and fields, refusing bytes
 * that are not UTF-8, spotting the program's own export, reading dates, suggesting and checking
 * quoted fields, skipping blank lines and loading other code pages. Most rows go through the read
 * helper, which hands over the bytes first and then sets the separator and quoting. The static
 * helpers are tested on QString and on raw UTF-8 bytes, and the two paths must agree bit for bit.
 */
#include "db/dayscale.h"
#include "import/csvtext.h"
#include "import/importdates.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <bit>
#include <cmath>

// Reading an import file: records, fields, the cleaning and number rules, and dates.
class TestCsvText : public QObject
{
    Q_OBJECT

    static CsvText read(const QByteArray &bytes, const QString &separator = QStringLiteral(";"), bool quoted = false)
    {
        // A failed decode stops the whole run, so rows whose bytes are not UTF-8 call setBytes
        // directly, as invalidUtf8NamesItsLine does, and do not use this helper.
        CsvText csv;
        if (!csv.setBytes(bytes, nullptr))
            qFatal("not UTF-8");
        // Separator and quoting apply to bytes already held. quotedFieldsFromTheData relies on the
        // same thing when it switches quoting on after reading.
        csv.setSeparator(separator);
        csv.setQuotedFields(quoted);
        return csv;
    }

private slots:
    void cleanField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("cleaned");
        // Cleaning trims blanks and control characters from both ends, then drops at most one
        // double quote from each end. A lone quote leaves an empty field, and a field wrapped in
        // two quotes on each side keeps one pair.
        QTest::newRow("blanks and controls") << QStringLiteral(" \t abc \x01") << QStringLiteral("abc");
        QTest::newRow("surrounding quotes") << QStringLiteral(" \"Novák a syn\" ") << QStringLiteral("Novák a syn");
        QTest::newRow("only a quote") << QStringLiteral("\"") << QString();
        QTest::newRow("one quote each end only") << QStringLiteral("\"\"x\"\"") << QStringLiteral("\"x\"");
        QTest::newRow("inner quotes stay") << QStringLiteral("a\"b") << QStringLiteral("a\"b");
        // A quote at one end is dropped even with no partner at the other end. This is why plain
        // reading of "a;b" gives the fields a and b in fields_data.
        QTest::newRow("leading quote alone") << QStringLiteral("\"abc") << QStringLiteral("abc");
    }
    void cleanField()
    {
        QFETCH(QString, field);
        QFETCH(QString, cleaned);
        QCOMPARE(CsvText::cleanField(field), cleaned);
    }

    void parseNumber_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        // Comma and point both mark the decimal part. 0 stands for every text that is not a plain
        // number, so the value alone does not tell a written 0 from an unreadable field.
        QTest::newRow("comma") << QStringLiteral("1,5") << 1.5;
        QTest::newRow("point") << QStringLiteral("1.5") << 1.5;
        QTest::newRow("blanks around (cleaned first)") << CsvText::cleanField(u"  1,5 ") << 1.5;
        QTest::newRow("negative") << QStringLiteral("-20,25") << -20.25;
        QTest::newRow("letters") << QStringLiteral("abc") << 0.0;
        QTest::newRow("empty") << QString() << 0.0;
        // With both a point and a comma the text reads as no number and is not guessed as
        // grouping: "1.234,5" gives 0, not 1234.5.
        QTest::newRow("grouped thousands are not a number") << QStringLiteral("1.234,5") << 0.0;
        QTest::newRow("nan is no number") << QStringLiteral("nan") << 0.0;
        QTest::newRow("inf is no number") << QStringLiteral("inf") << 0.0;
    }
    void parseNumber()
    {
        QFETCH(QString, field);
        QFETCH(double, value);
        QCOMPARE(CsvText::parseNumber(field), value);
    }

    // Every text reads as the general number reader reads it (with "," as "."), to the last
    // bit: plain decimals take a shorter way, the rest the general one.
    void numbersReadExactly_data()
    {
        QTest::addColumn<QString>("field");
        // Each text is its own row name, so a failing row shows its exact input. The reference
        // reader in numbersReadExactly decides the expected value of each row.
        for (const char *text : {"0,1", "0.30000000000000004", "-0", "007", "123456789,123456789",
                                 "9007199254740993", "2,2250738585072014", "99999999999999999999999999999999",
                                 "999999999999999999999999999999999", "5.", ",5", "-,5", "+5", "1e3", "1,2,3", "--1",
                                 "1 5", "١٢", "0x10", "-"})
            QTest::newRow(text) << QString::fromUtf8(text);
    }
    void numbersReadExactly()
    {
        QFETCH(QString, field);
        bool ok = false;
        double general = QString(field).replace(u',', u'.').toDouble(&ok);
        // Results that are not finite count as no number, the same 0 that parseNumber returns for
        // nan and inf.
        if (!ok || !std::isfinite(general))
            general = 0;
        // Comparing bit patterns catches what a value comparison would let through: "-0" read as
        // +0, or a one-bit rounding slip on 9007199254740993, which lies between two doubles.
        QCOMPARE(std::bit_cast<quint64>(CsvText::parseNumber(field)), std::bit_cast<quint64>(general));
    }

    // How a file is cut into records and fields, in both readings.
    void fields_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("quoted");
        QTest::addColumn<QList<QStringList>>("records");
        using R = QList<QStringList>;
        // A break ends a record whatever its form. A break at the very end adds no empty record,
        // so "f\r\n" gives only {"f"}.
        QTest::newRow("CR LF, LF and CR end lines; a last break adds none")
            << QByteArray("a;b\r\nc;d\ne\rf\r\n") << ";" << false << R{{"a", "b"}, {"c", "d"}, {"e"}, {"f"}};
        // The separator string is a set of characters, and any one of them cuts a field.
        QTest::newRow("every character of the separator separates")
            << QByteArray("a,b;c") << ",;" << false << R{{"a", "b", "c"}};
        QTest::newRow("an empty separator keeps the line whole")
            << QByteArray("a;b,c\n") << "" << false << R{{"a;b,c"}};
        // A line with nothing on it is no record, while ";x;" keeps both empty ends as fields.
        QTest::newRow("empty fields, and an empty line skipped")
            << QByteArray(";x;\n\nz") << ";" << false << R{{"", "x", ""}, {"z"}};
        // Plain reading ignores quotes when it splits. The quotes around a and b vanish only when
        // each piece is cleaned.
        QTest::newRow("plain reading splits inside quotes")
            << QByteArray("\"a;b\";c") << ";" << false << R{{"a", "b", "c"}};
        // In quoted reading the quotes group the text. The separator and the CR LF inside stay in
        // the value, a doubled quote becomes one quote, and an unquoted field is still trimmed.
        QTest::newRow("quoted: separator, doubled quote and line break inside")
            << QByteArray("\"a;b\";\"say \"\"hi\"\"\";\"two\r\nlines\";  plain  \nnext")
            << ";" << true << R{{"a;b", "say \"hi\"", "two\r\nlines", "plain"}, {"next"}};
        // Quoted values are not trimmed. A separator at the end of the line gives a last empty
        // field, four fields in all here.
        QTest::newRow("quoted: values keep their blanks, the export's last separator")
            << QByteArray("\" x \";;\"7\";\r\n") << ";" << true << R{{" x ", "", "7", ""}};
        QTest::newRow("byte-order mark dropped") << QByteArray("\xEF\xBB\xBFname;x") << ";" << false
                                                 << R{{"name", "x"}};
        // Splitting and trimming work on characters, not bytes. The separator here takes two bytes
        // in UTF-8, and the blank before the last field is still trimmed.
        QTest::newRow("a separator beyond ASCII")
            << QByteArray("a\xC2\xA7" "b\xC2\xA7 \xC4\x8D\n") << "\u00A7" << false << R{{"a", "b", "\u010D"}};
        // A multibyte separator inside quotes stays in the value, while a bare one, wide or plain,
        // splits. The trailing wide separator gives an empty last field.
        QTest::newRow("quoted: a wide and a plain separator, a wide one inside quotes")
            << QByteArray("\"x\xE2\x80\xA2y\"\xE2\x80\xA2 \"z\";w\xE2\x80\xA2") << "\u2022;" << true
            << R{{"x\u2022y", "z", "w", ""}};
        // U+1F600 takes two UTF-16 units in a QString, so the separator must match as a whole
        // character.
        QTest::newRow("a character outside the basic plane as separator")
            << QByteArray("a\xF0\x9F\x98\x80" "b") << "\U0001F600" << false << R{{"a", "b"}};
        // Trimming knows blanks and controls beyond ASCII, but a character outside the basic plane
        // is kept whole.
        QTest::newRow("wide blanks and controls trimmed, wide letters kept")
            << QByteArray("\xC2\xA0" "a\xE3\x80\x80;\xC2\x85\xE2\x80\xA8" "b\x7F;\xF0\x9F\x98\x80") << ";" << false
            << R{{"a", "b", "\U0001F600"}};
        // Only marks at the very start of the bytes are dropped. A mark after a line break, or
        // standing as a field of its own, is kept as U+FEFF, and cleaning does not trim it.
        QTest::newRow("a mark inside the text is a character")
            << QByteArray("a\n\xEF\xBB\xBF" "b;\xEF\xBB\xBF") << ";" << false
            << R{{"a"}, {QChar(0xFEFF) + QStringLiteral("b"), QString(QChar(0xFEFF))}};
        QTest::newRow("a second mark right after the first goes too")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "a;b") << ";" << false << R{{"a", "b"}};
    }
    void fields()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, separator);
        QFETCH(bool, quoted);
        QFETCH(QList<QStringList>, records);
        const CsvText csv = read(bytes, separator, quoted);
        QList<QStringList> got;
        for (int i = 0; i < csv.recordCount(); ++i)
            got << csv.fields(i);
        QCOMPARE(got, records);
    }

    // The file's bytes are cleaned and read as numbers exactly as their text is.
    void utf8FormsReadAsText_data()
    {
        QTest::addColumn<QString>("field");
        // Each row name is the UTF-8 text itself. The rows cover blanks, quotes, long numbers,
        // non-ASCII digits and blanks, a leading mark, controls, a character outside the basic
        // plane and the empty text.
        for (const char *text : {"1,5", " 1,5 ", "\"-20,25\"", "0.30000000000000004", "9007199254740993",
                                 "99999999999999999999999999999999", "999999999999999999999999999999999", "-,5",
                                 "1e3", " 1 5", "\xD9\xA1\xD9\xA2", "\xC2\xA0" "7\xE3\x80\x80", "nan",
                                 "\xEF\xBB\xBF" "5", "\t\"\"x\"\"\x01", "\xC2\x85\"", "\xF0\x9F\x98\x80 ", ""})
            QTest::newRow(text) << QString::fromUtf8(text);
    }
    void utf8FormsReadAsText()
    {
        QFETCH(QString, field);
        const QByteArray utf8 = field.toUtf8();
        // The view points into utf8's buffer, and utf8 lives until the end of the slot, longer
        // than any view of it.
        const std::string_view bytes(utf8.constData(), size_t(utf8.size()));
        const std::string_view cleaned = CsvText::cleanedUtf8(bytes);
        // The byte path (cleanedUtf8, then decode) must give the same text as cleaning the decoded
        // QString.
        QCOMPARE(CsvText::decode(cleaned), CsvText::cleanField(field));
        // The byte overload of parseNumber must match the QString one bit for bit, so the two
        // readers cannot drift apart on rounding or sign.
        QCOMPARE(std::bit_cast<quint64>(CsvText::parseNumber(cleaned)),
                 std::bit_cast<quint64>(CsvText::parseNumber(CsvText::cleanField(field))));
    }

    void invalidUtf8NamesItsLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("offset");
        QTest::newRow("Latin-2 byte") << QByteArray("ok;ok\nN\xe1zev;x\n") << 2 << 7;
        QTest::newRow("cut sequence at the end") << QByteArray("a\nb\nc\xc5") << 3 << 5;
        // Overlong forms and encoded surrogates are refused, not decoded. The offset names the
        // lead byte: 0 here, 1 in the next row.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << 1 << 0;
        QTest::newRow("surrogate") << QByteArray("x\xed\xa0\x80") << 1 << 1;
    }
    void invalidUtf8NamesItsLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        QFETCH(int, offset);
        CsvText csv;
        CsvText::ReadError error;
        QVERIFY(!csv.setBytes(bytes, &error));
        QCOMPARE(error.line, line);
        QCOMPARE(error.offset, qint64(offset));
    }

    void ownExportIsRecognised_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("own");
        QTest::newRow("export") << QByteArray("\xEF\xBB\xBFnázev;typ\r\n\"A\";\"B\";\r\n") << true;
        // A data line that starts with a separator, because its first value is empty, still counts
        // as the export.
        QTest::newRow("export with an empty first value") << QByteArray("\xEF\xBB\xBF" "a;b\r\n;\"B\";\r\n") << true;
        // These last two rows show that neither the mark alone nor quoted values alone are enough.
        QTest::newRow("no mark") << QByteArray("název;typ\r\n\"A\";\"B\";\r\n") << false;
        QTest::newRow("mark, plain values") << QByteArray("\xEF\xBB\xBF" "a;b\r\nA;B\r\n") << false;
    }
    void ownExportIsRecognised()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, own);
        QCOMPARE(read(bytes).looksLikeOwnExport(), own);
    }

    // Dates in the user's short format (four- or two-digit year), ISO 8601 and the C locale's
    // form, each with an optional time; the rest is the placeholder, and unreadable unless empty.
    void dates_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<bool>("readable");
        // Every row that yields no date expects this placeholder, whether or not it counts as
        // readable.
        const QDateTime none = DayScale::placeholder();
        const auto at = [](int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0) {
            return DayScale::wallClock(QDate(y, m, d), QTime(h, min, s, ms));
        };
        QTest::newRow("cs date") << "cs_CZ" << "31.12.2024" << at(2024, 12, 31) << true;
        QTest::newRow("cs one-digit day and month") << "cs_CZ" << "1.2.2024" << at(2024, 2, 1) << true;
        QTest::newRow("cs with time") << "cs_CZ" << "01.02.2024 7:05" << at(2024, 2, 1, 7, 5) << true;
        QTest::newRow("cs with seconds") << "cs_CZ" << "01.02.2024 17:05:09" << at(2024, 2, 1, 17, 5, 9) << true;
        // The quotes must already be gone: the same date still in quotes, in the next row, is
        // unreadable.
        QTest::newRow("cleaned quoted date") << "cs_CZ" << CsvText::cleanField(u"\"31.12.2024\"") << at(2024, 12, 31) << true;
        QTest::newRow("still quoted is unreadable") << "cs_CZ" << "\"31.12.2024\"" << none << false;
        // Two-digit years up to 68 go to the 2000s and years from 69 go to the 1900s: "1.2.68" is
        // 2068, "1.2.69" is 1969, and under en_US "99" is 1999.
        QTest::newRow("two-digit year, this century") << "cs_CZ" << "1.2.24" << at(2024, 2, 1) << true;
        QTest::newRow("two-digit year at the pivot") << "cs_CZ" << "1.2.68" << at(2068, 2, 1) << true;
        QTest::newRow("two-digit year, last century") << "cs_CZ" << "1.2.69" << at(1969, 2, 1) << true;
        QTest::newRow("two-digit year with time") << "cs_CZ" << "01.02.24 8:30" << at(2024, 2, 1, 8, 30) << true;
        QTest::newRow("ISO 8601") << "cs_CZ" << "2024-12-31" << at(2024, 12, 31) << true;
        QTest::newRow("ISO 8601 with T and seconds") << "cs_CZ" << "2024-12-31T13:14:15" << at(2024, 12, 31, 13, 14, 15) << true;
        QTest::newRow("ISO 8601 with a blank and ms") << "cs_CZ" << "2024-12-31 13:14:15.250" << at(2024, 12, 31, 13, 14, 15, 250) << true;
        // A zone offset makes the value unreadable; it is neither converted nor dropped.
        QTest::newRow("ISO 8601 with a zone is not guessed") << "cs_CZ" << "2024-12-31T13:14:15+02:00" << none << false;
        QTest::newRow("C locale form") << "cs_CZ" << "5 Jan 2024" << at(2024, 1, 5) << true;
        QTest::newRow("C locale form under C") << "C" << "5 Jan 2024 10:00" << at(2024, 1, 5, 10) << true;
        QTest::newRow("slashes in a dotted locale are not guessed") << "cs_CZ" << "01/02/2024" << none << false;
        QTest::newRow("day that does not exist") << "cs_CZ" << "31.02.2024" << none << false;
        // Empty or blank text gives the placeholder but counts as readable. Only a field that
        // holds something and fails is unreadable.
        QTest::newRow("empty") << "cs_CZ" << "" << none << true;
        QTest::newRow("blanks") << "cs_CZ" << "  " << none << true;
        QTest::newRow("en_US order") << "en_US" << "12/31/2024" << at(2024, 12, 31) << true;
        QTest::newRow("en_US two-digit year") << "en_US" << "12/31/99" << at(1999, 12, 31) << true;
    }
    void dates()
    {
        QFETCH(QString, locale);
        QFETCH(QString, field);
        QFETCH(QDateTime, value);
        QFETCH(bool, readable);
        const ImportDateReader reader{QLocale(locale)};
        // The flag starts as the opposite of the expected answer, so a reader that leaves it
        // untouched fails the comparison.
        bool read = !readable;
        QCOMPARE(reader.read(field, &read), value);
        QCOMPARE(read, readable);
        read = !readable;
        QCOMPARE(reader.read(field, &read), value); // read again from what it remembers
        QCOMPARE(read, readable);
    }

    // Quoted fields are suggested by what the whole file holds, and a quoted field whose end is
    // not known names the line where it begins.
    void quotedFieldsFromTheData_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("suggested");
        QTest::addColumn<int>("problemLine");
        QTest::newRow("own export") << QByteArray("\xEF\xBB\xBF" "a;b\r\n\"x\";\"y\";\r\n") << true << 0;
        QTest::newRow("mark, ;-leading second line, stray quote")
            << QByteArray("\xEF\xBB\xBF" "a;b\r\n;\"x\";\r\n;\"y\"z;\r\n;\"w\";\r\n") << true << 3;
        // The problem names the line where the unclosed quoted field begins.
        QTest::newRow("unclosed quote at line 3") << QByteArray("a;b\nc;d\n\"e;f\ng;h\ni;j\n") << true << 3;
        QTest::newRow("unclosed quote on the last line") << QByteArray("a;b\n\"c") << false << 2;
        // A quote in the middle of an unquoted field does not suggest quoting and is no problem
        // when quoted.
        QTest::newRow("stray quote inside a plain field") << QByteArray("a;b\nc\"d;e\n") << false << 0;
        QTest::newRow("text after a closing quote") << QByteArray("\"Big\" Hammer;x\ny;z\n") << false << 1;
        // Quotes that hold no separator, break or doubled quote do not suggest quoting. Each of
        // the next three rows adds one of these, and each is suggested.
        QTest::newRow("quotes that change nothing") << QByteArray("\"a\";\"b\"\n\"c\";\"d\"\n") << false << 0;
        QTest::newRow("separator inside quotes") << QByteArray("\"a;1\";b\n") << true << 0;
        QTest::newRow("line break inside quotes") << QByteArray("\"a\nb\";c\nd;e\n") << true << 0;
        QTest::newRow("doubled quote") << QByteArray("\"a\"\"b\";c\n") << true << 0;
        QTest::newRow("blanks after a closing quote") << QByteArray("\"a;1\"  ;b\n") << true << 0;
        QTest::newRow("field broken over lines, line counted")
            << QByteArray("x\r\n\"a\r\nb\";c\r\n\"d\"e\r\n") << true << 4;
    }
    void quotedFieldsFromTheData()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, suggested);
        QFETCH(int, problemLine);
        CsvText csv = read(bytes);
        QCOMPARE(csv.suggestsQuotedFields(), suggested);
        QCOMPARE(csv.quoteProblemLine(), 0); // plain fields have no quote problems
        // Switching to quoted reading on the same object, without handing over the bytes again, is
        // what brings out the problem line.
        csv.setQuotedFields(true);
        QCOMPARE(csv.quoteProblemLine(), problemLine);
    }

    // Lines of nothing but blanks are no records; the others keep the lines they stand on.
    void blankLinesAreSkipped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("quoted");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<int>("blank");
        QTest::newRow("LF") << QByteArray("a\n\nb\n \t\nc") << false << QStringList{"a", "b", "c"} << QList<int>{1, 3, 5} << 2;
        QTest::newRow("CR LF, blank end") << QByteArray("a\r\n\r\nb\r\n\r\n") << false << QStringList{"a", "b"}
                                          << QList<int>{1, 3} << 2;
        QTest::newRow("CR") << QByteArray("\ra\r\rb") << false << QStringList{"a", "b"} << QList<int>{2, 4} << 2;
        QTest::newRow("separators only are a line") << QByteArray(";;\n") << false << QStringList{";;"} << QList<int>{1} << 0;
        QTest::newRow("quoted, break inside a field") << QByteArray("\"a\n\nb\"\n\nc") << true
                                                      << QStringList{"\"a\n\nb\"", "c"} << QList<int>{1, 5} << 1;
        QTest::newRow("empty file") << QByteArray() << false << QStringList{} << QList<int>{} << 0;
    }
    void blankLinesAreSkipped()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, quoted);
        QFETCH(QStringList, records);
        QFETCH(QList<int>, lines);
        QFETCH(int, blank);
        const CsvText csv = read(bytes, QStringLiteral(";"), quoted);
        QStringList got;
        QList<int> gotLines;
        for (int i = 0; i < csv.recordCount(); ++i) {
            // record(i) is the raw text of the record, quotes and separators included, unlike
            // fields(i).
            got << csv.record(i);
            gotLines << csv.fileLine(i);
        }
        QCOMPARE(got, records);
        QCOMPARE(gotLines, lines);
        QCOMPARE(csv.blankLineCount(), blank);
    }

    // A file that is not UTF-8 is read in the code page asked for; UTF-8 stays as it is.
    void codePages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("first");
        QTest::newRow("windows-1250") << QByteArray("\x8A" "koda;\xE8" "erven\xE1\n") << "windows-1250" << QString::fromUtf8("Škoda");
        QTest::newRow("ISO-8859-2") << QByteArray("\xA9" "koda;x\n") << "ISO-8859-2" << QString::fromUtf8("Škoda");
        QTest::newRow("UTF-8 file whatever is asked") << QByteArray("\xC5\xA0" "koda;x\n") << "windows-1250"
                                                      << QString::fromUtf8("Škoda");
    }
    void codePages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, codePage);
        QFETCH(QString, first);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("in.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The file is closed before load, so all its bytes are on disk. dir removes the folder
        // when the slot ends.
        f.close();
        CsvText csv;
        CsvText::ReadError error;
        QString systemError;
        // Bytes that are already UTF-8 are read as UTF-8 whatever code page is asked for, as the
        // third row checks. On failure, systemError becomes the message.
        QVERIFY2(csv.load(path, &error, &systemError, codePage), qPrintable(systemError));
        QCOMPARE(csv.fields(0).value(0), first);
        // Without a code page that is not UTF-8, such a file stays refused and its bad byte named.
        if (!csv.setBytes(bytes, &error))
            QCOMPARE(error.line, 1);
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestCsvText)
#include "tst_csvtext.moc"
