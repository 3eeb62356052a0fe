/*
 * Checks the connection file and the text helpers the database layer relies on. A connection
 * written to a file comes back as the same string, and files in UTF-16, UTF-8 with a BOM or plain
 * 8-bit bytes each yield their connection string and a lower-cased catalog name. Connection
 * strings must parse with case-blind keys and read back unchanged after one write. DayScale must
 * map dates to day numbers from 30 December 1899 and to a storage text that sorts like the dates.
 * UnicodeLike must match LIKE patterns letter by letter without regard to case, keeping accents,
 * with an optional escape character.
 */
#include "db/connectionstring.h"
#include "db/dayscale.h"
#include "db/udlfile.h"
#include "db/unicodelike.h"
#include "support/testhome.h"

#include <QFile>
#include <QStringEncoder>
#include <QtTest>

class TestUdlFile : public QObject
{
    Q_OBJECT

    static void writeBytes(const QString &path, const QByteArray &bytes)
    {
        // The bytes go out exactly as given, so each data row alone decides the encoding the
        // reader meets.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void writesThreeUtf16Lines()
    {
        TestHome home;
        const QString path = home.path(QStringLiteral("mssql.udl"));
        QVERIFY(UdlFile::WriteUdlFile(path, QStringLiteral("Provider=SQLite;Data Source=data")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QStringEncoder encoder(QStringConverter::Utf16LE);
        // The expected file is the little-endian BOM FF FE followed by three CRLF-ended lines in
        // UTF-16LE: the [oledb] header, the comment line and the connection string.
        const QByteArray expected = QByteArray("\xff\xfe", 2)
            + QByteArray(encoder.encode(QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB "
                                                       "initstring\r\nProvider=SQLite;Data Source=data\r\n")));
        QCOMPARE(bytes, expected);
        // Reading drops the header, the comment line and the line ending, leaving only the string
        // that was written.
        QCOMPARE(UdlFile::connectionStringFromUdl(path), QStringLiteral("Provider=SQLite;Data Source=data"));
    }

    void readsConnectionStrings_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("database");

        const QByteArray nativeClient =
            "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
            "Provider=SQLNCLI11.1;Integrated Security=SSPI;Persist Security Info=False;User ID=\"\";"
            "Initial Catalog=\"\";Data Source=(localdb)\\v11.0;Initial File Name=\"\";Server SPN=\"\"\r\n";
        // The quoted empty values lose their quotes, the Server SPN entry does not appear in the
        // expected result, and the empty Initial Catalog gives an empty database name.
        QTest::newRow("native client, utf-16") << nativeClient << "utf16"
            << "Provider=SQLNCLI11.1;Integrated Security=SSPI;Persist Security Info=False;User ID=;"
               "Initial Catalog=;Data Source=(localdb)\\v11.0;Initial File Name="
            << "";
        // Lines after the comment are joined with nothing between them, so "db1;" and "Initial
        // Catalog=Sklad" meet at the semicolon and the trailing blank lines vanish. The catalog
        // comes back lower-cased.
        QTest::newRow("catalog, utf-8 bom, lines joined")
            << QByteArray("\xef\xbb\xbf[oledb]\n; comment\nProvider=PostgreSQL;Data Source=db1;\nInitial Catalog=Sklad\n\n")
            << "raw" << "Provider=PostgreSQL;Data Source=db1;Initial Catalog=Sklad" << "sklad";
        QTest::newRow("8-bit without bom")
            << QByteArray("[oledb]\r\nProvider=SQLite;Data Source=data;Initial Catalog=KX2\r\n") << "raw"
            << "Provider=SQLite;Data Source=data;Initial Catalog=KX2" << "kx2";
        // Bytes of an 8-bit code page on a UTF-8 system: kept one for one, not replaced.
        QTest::newRow("8-bit letters without bom")
            << QByteArray("[oledb]\r\nProvider=PostgreSQL;Data Source=db1;Initial Catalog=Sklad\xe8\r\n") << "raw"
            << QStringLiteral("Provider=PostgreSQL;Data Source=db1;Initial Catalog=Sklad") + QChar(0xe8)
            << QStringLiteral("sklad") + QChar(0xe8);
        // No [oledb] header is needed here, the quotes stay in the connection string, and the
        // database name comes out unquoted and lower-cased.
        QTest::newRow("quotes kept for other providers")
            << QByteArray("Provider=SQLOLEDB.1;User ID=\"sa\";Initial Catalog=\"Firma\"\r\n") << "raw"
            << "Provider=SQLOLEDB.1;User ID=\"sa\";Initial Catalog=\"Firma\"" << "firma";
    }

    void readsConnectionStrings()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, encoding);
        QFETCH(QString, connection);
        QFETCH(QString, database);
        TestHome home;
        const QString path = home.path(QStringLiteral("mssql.udl"));
        // Rows marked utf16 hold their text as Latin-1 bytes, which is widened and then written as
        // UTF-16LE with a BOM, the form the system tool saves.
        if (encoding == QLatin1String("utf16")) {
            QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
            writeBytes(path, encoder.encode(QString::fromLatin1(content)));
        } else {
            writeBytes(path, content);
        }
        QCOMPARE(UdlFile::connectionStringFromUdl(path), connection);
        QCOMPARE(UdlFile::getdefaultdbfromudl(path), database);
    }

    void connectionStringKeys()
    {
        // Keys match whatever their case, so "PORT" is found by "Port", and the quotes around "kx"
        // are removed from the value.
        const auto cs = ConnectionString::parse(QStringLiteral("provider=PostgreSQL;data source=h;PORT=5433;User ID=\"kx\""));
        QCOMPARE(cs.engine(), ConnectionString::Engine::PostgreSQL);
        QCOMPARE(cs.value(QStringLiteral("Port")), QStringLiteral("5433"));
        QCOMPARE(cs.value(QStringLiteral("user id")), QStringLiteral("kx"));
        QCOMPARE(ConnectionString::parse(QStringLiteral("Provider=SQLOLEDB.1")).engine(), ConnectionString::Engine::SqlServer);
        QCOMPARE(ConnectionString::parse(ConnectionString::embeddedDefault()).engine(), ConnectionString::Engine::SQLite);
    }

    // What is written reads back the same: values that reading would change are quoted, and
    // an entry without a name is not taken.
    void connectionStringsReadBackAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "Provider=SQLite;Data Source=data" << "Provider=SQLite;Data Source=data";
        QTest::newRow("quoted twice") << "Initial Catalog=\"\"kx\"\"" << "Initial Catalog=\"\"kx\"\"";
        QTest::newRow("blanks in quotes") << "User ID=\" kx \"" << "User ID=\" kx \"";
        // The entry whose name is only a blank is dropped, and the remaining entry is written
        // alone.
        QTest::newRow("no name") << " =x;Port=5432" << "Port=5432";
    }
    void connectionStringsReadBackAsWritten()
    {
        QFETCH(QString, text);
        const ConnectionString once = ConnectionString::parse(text);
        QTEST(once.toString(), "written");
        // A second parse and write of the written text must give it back unchanged.
        QCOMPARE(ConnectionString::parse(once.toString()).toString(), once.toString());
    }

    void dayNumbers()
    {
        const QDateTime placeholder = DayScale::placeholder();
        QCOMPARE(placeholder, QDateTime(QDate(1899, 12, 31), QTime(9, 17, 23, 460)));
        // The placeholder is 1 day plus 33443.46 of 86400 seconds after 30 December 1899, about
        // 1.3871.
        QVERIFY(qAbs(DayScale::toDayNumber(placeholder) - DayScale::placeholderDayNumber) < 1e-9);
        QCOMPARE(DayScale::toDayNumber(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
        // Before day zero the whole part counts days back while the fraction still counts the time
        // forward. So 29 December at 06:00 is -1.25, not -0.75.
        QCOMPARE(DayScale::toDayNumber(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
        QCOMPARE(DayScale::fromDayNumber(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
        // An invalid date-time maps to day zero, the same number as midnight on 30 December 1899.
        QCOMPARE(DayScale::toDayNumber(QDateTime()), 0.0);
        const QDateTime t(QDate(2026, 3, 1), QTime(13, 5, 7, 9));
        QCOMPARE(DayScale::fromStorageText(DayScale::toStorageText(t)), t);
        // The storage reader also takes text without milliseconds, a space instead of "T" with a
        // two-digit fraction, and refuses the dotted day.month.year form.
        QCOMPARE(DayScale::fromStorageText(QStringLiteral("2026-03-01T13:05:07")), QDateTime(QDate(2026, 3, 1), QTime(13, 5, 7)));
        QCOMPARE(DayScale::fromStorageText(QStringLiteral("1899-12-31 09:17:23.46")), placeholder);
        QVERIFY(!DayScale::fromStorageText(QStringLiteral("31.12.1899")).isValid());
        // Text order equals date order in the storage form.
        QVERIFY(DayScale::toStorageText(placeholder) < DayScale::toStorageText(QDateTime(QDate(1899, 12, 31), QTime(10, 0))));
    }

    void unicodeLike_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        QTest::newRow("czech capitals") << "%čerpadlo%" << "VELKÉ ČERPADLO 3" << true;
        QTest::newRow("czech small") << "%ČERPADLO%" << "malé čerpadlo" << true;
        QTest::newRow("underscore") << "p_mp" << "PUMP" << true;
        QTest::newRow("anchored") << "pump" << "pumpa" << false;
        QTest::newRow("many runs") << "%a%b%c" << "xxaxxbxxc" << true;
        QTest::newRow("apostrophe") << "%o'neil%" << "Mr O'Neil" << true;
        QTest::newRow("empty pattern") << "" << "" << true;
        QTest::newRow("underscore takes a two-byte letter") << "_erpadlo" << "čerpadlo" << true;
        // An underscore stands for exactly one character, so two underscores cannot match the one
        // letter "č".
        QTest::newRow("underscore takes one letter only") << "__" << "č" << false;
        // The emoji is a surrogate pair in UTF-16, yet one underscore still takes it as one
        // character.
        QTest::newRow("underscore takes a four-byte character") << "a_b" << "a\U0001F600b" << true;
        QTest::newRow("Ž finds ž") << "%Ž%" << "žlutý" << true;
        QTest::newRow("ž finds Ž") << "ž%" << "ŽLUTÝ" << true;
        QTest::newRow("mixed ASCII and Czech") << "%brno-ŽIDENICE%" << "Servis Brno-Židenice s.r.o." << true;
        // The letter "c" does not match "Č": case folding keeps accents, so only "č" and "Č" match
        // each other.
        QTest::newRow("Czech letter after ASCII differs") << "%brnoc%" << "BRNOČ" << false;
        QTest::newRow("accent is not ignored") << "%cerpadlo%" << "čerpadlo" << false;
        // After "čč" first matches and then fails on the third "č", matching must retry from a
        // later start to find "ččA".
        QTest::newRow("run found after a false start") << "%čča%" << "ččččA" << true;
        // The Kelvin sign U+212A folds to a plain "k", so a pattern of ASCII letters can find it.
        QTest::newRow("Kelvin sign folds to k") << "%k%" << "5 \u212A" << true;
        // Folding is one letter for one letter, so "ß" never expands to "ss".
        QTest::newRow("ß is not ss") << "%ss%" << "Straße" << false;
    }

    void unicodeLike()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, matches);
        QCOMPARE(UnicodeLike::matches(pattern, text), matches);
    }

    void likeEscape()
    {
        QVERIFY(UnicodeLike::matches(QStringLiteral("100!%"), QStringLiteral("100%"), u'!'));
        QVERIFY(!UnicodeLike::matches(QStringLiteral("100!%"), QStringLiteral("1000"), u'!'));
        // A letter as the escape character, and an escaped "_" among multibyte letters.
        QVERIFY(UnicodeLike::matches(QStringLiteral("%ř\u010D_ř%"), QStringLiteral("Ř_Ř"), QChar(u'\u010D')));
        QVERIFY(!UnicodeLike::matches(QStringLiteral("%ř\u010D_ř%"), QStringLiteral("ŘxŘ"), QChar(u'\u010D')));
    }
};

QTEST_GUILESS_MAIN(TestUdlFile)
#include "tst_udlfile.moc"
