/*
 * Checks that the fast paths give what the plain way gives: DayScale's parser of stored date text,
 * UnicodeLike's byte-level pattern matcher, and SQLite's like, lower and upper as the program's
 * own functions. The date cases need valid text in the storage form, and any impossible value
 * gives an invalid QDateTime. The SQLite cases insert a few named devices through EngineCase and
 * compare the names found, in devicenumber order.
 */
#include "db/dayscale.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "db/sqlquery.h"
#include "db/unicodelike.h"
#include "support/enginefixture.h"

#include <QtTest>

// The fast paths of reading rows and of the SQLite like(): each must give what the plain
// way gives.
class TestSpeedPaths : public QObject
{
    Q_OBJECT

private slots:
    void storageDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("storage form") << "2026-03-01 13:05:07.250" << QDateTime(QDate(2026, 3, 1), QTime(13, 5, 7, 250));
        QTest::newRow("placeholder") << "1899-12-31 09:17:23.460" << DayScale::placeholder();
        // There is no 30 February, so the parse gives an invalid QDateTime rather than rolling
        // over into March.
        QTest::newRow("no such day") << "2026-02-30 00:00:00.000" << QDateTime();
        QTest::newRow("no such hour") << "2026-02-03 24:00:00.000" << QDateTime();
        QTest::newRow("letters in place of digits") << "2026-0x-01 00:00:00.000" << QDateTime();
        // Text after the storage form is ignored; the result is the same wall-clock value with no
        // offset applied.
        QTest::newRow("zone after the storage form") << "2026-03-01 13:05:07.250+02:00"
                                                     << QDateTime(QDate(2026, 3, 1), QTime(13, 5, 7, 250));
        QTest::newRow("blanks around") << " 2026-03-01 13:05:07.250 " << QDateTime(QDate(2026, 3, 1), QTime(13, 5, 7, 250));
    }

    void storageDates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        // Two invalid QDateTimes compare equal, so the rejected rows pass only when the parse also
        // yields an invalid value.
        QCOMPARE(DayScale::fromStorageText(text), expected);
    }

    void patternOnRawBytes()
    {
        // Bytes that are not UTF-8 (a blob read as text) are single characters equal to
        // themselves only.
        const UnicodeLike::Pattern anyThree("___");
        // Three underscores need exactly three characters: a complete two-byte sequence counts as
        // one and each stray byte as one, so four bytes pass and three do not.
        QVERIFY(anyThree.matches("\xC4\x8D\xFF\x80"));  // č, then two stray bytes
        QVERIFY(!anyThree.matches("\xC4\x8D\xFF"));
        QVERIFY(UnicodeLike::Pattern("%\xFF%").matches("ab\xFF" "cd"));
        QVERIFY(!UnicodeLike::Pattern("%\xFF%").matches("ab\xC3\xBF" "cd")); // ÿ is not the byte FF
        QVERIFY(UnicodeLike::Pattern("%x%").matches("\xE2\x84" "x"));         // truncated sequence
    }

    void sqliteLike_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QStringList>("expected"); // device names, by number
        // Case is folded beyond ASCII, so the capital pattern matches lowercase and mixed-case
        // names.
        QTest::newRow("Czech capitals") << "devicename like '%ČERPADLO%'" << QStringList{"malé čerpadlo", "Čerpadlo"};
        // The underscore stands for one letter even when that letter takes two bytes.
        QTest::newRow("underscore is one letter") << "devicename like '_erpadlo'" << QStringList{"Čerpadlo"};
        // A number column is compared through its text; devices are numbered 1 to 3 in insertion
        // order.
        QTest::newRow("number column") << "devicenumber like '2'" << QStringList{"Čerpadlo"};
        // A NULL note never matches, even '%'; only the row whose note is '' is found.
        QTest::newRow("NULL column") << "note like '%'" << QStringList{"50% sleva"};
        // With '!' as the escape, '%0!%%' reads as anything, '0', a literal percent sign, then
        // anything.
        QTest::newRow("escape") << "devicename like '%0!%%' escape '!'" << QStringList{"50% sleva"};
        QTest::newRow("multibyte escape") << "devicename like '%0ř%%' escape 'ř'" << QStringList{"50% sleva"};
        // Several patterns in one statement must each keep their own compiled form; the last one
        // uses a single backslash as its escape.
        QTest::newRow("two patterns in turn") << "(devicename like '%malé%' or devicename like '%sleva') and "
                                                 "(devicename like '%čerp%' or devicename like '%0\\%%' escape '\\')"
                                              << QStringList{"malé čerpadlo", "50% sleva"};
        QTest::newRow("lower and upper") << "lower(devicename)='čerpadlo' or upper(devicename)='50% SLEVA'"
                                         << QStringList{"Čerpadlo", "50% sleva"};
    }

    void sqliteLike()
    {
        QFETCH(QString, condition);
        QFETCH(QStringList, expected);
        EngineCase c(QStringLiteral("sqlite"));
        c.db.execute(QStringLiteral("insert into devices(devicename) values ('malé čerpadlo')"));
        c.db.execute(QStringLiteral("insert into devices(devicename) values ('Čerpadlo')"));
        c.db.execute(QStringLiteral("insert into devices(devicename,note) values ('50% sleva','')"));
        SqlQuery q(c.db);
        q.setSql(QStringLiteral("select devicename from devices where ") + condition + QStringLiteral(" order by devicenumber"));
        q.open();
        QStringList names;
        for (bool ok = q.first(); ok; ok = q.next())
            names << q.value(0).toString();
        QCOMPARE(names, expected);
    }

    void sqliteLikeRebound()
    {
        // The pattern kept from one run must not answer for another.
        EngineCase c(QStringLiteral("sqlite"));
        c.db.execute(QStringLiteral("insert into devices(devicename) values ('Ždímačka')"));
        c.db.execute(QStringLiteral("insert into devices(devicename) values ('vrtačka')"));
        SqlQuery q(c.db);
        // The same query is rebound three times; 1, 2, 0 holds only if no pattern compiled in an
        // earlier run answers for a later one.
        for (const auto &[word, count] : {std::pair{"%ždí%", 1}, std::pair{"%AČKA", 2}, std::pair{"x%", 0}}) {
            q.setSql(QStringLiteral("select count(*) from devices where devicename like :pword"));
            q.bindText(QStringLiteral("pword"), QString::fromUtf8(word));
            q.open();
            QCOMPARE(q.value(0).toInt(), count);
        }
        // An escape of two characters is an error, and it surfaces as DbError from open.
        q.setSql(QStringLiteral("select 'a' like 'a' escape 'ab'"));
        QVERIFY_THROWS_EXCEPTION(DbError, q.open());
    }
};

QTEST_GUILESS_MAIN(TestSpeedPaths)
#include "tst_speedpaths.moc"
