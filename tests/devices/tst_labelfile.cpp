/*
 * Checks the label file: the text a value gets in the Czech locale, that line breaks are dropped
 * from device texts and the company name, which label program a folder yields, and the exact bytes
 * written.
 */
#include "devices/labelfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestLabelFile : public QObject
{
    Q_OBJECT
private slots:
    void displayText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("null") << QVariant() << "";
        QTest::newRow("true") << QVariant(true) << "True";
        QTest::newRow("false") << QVariant(false) << "False";
        // Midnight shows the date alone; any other time adds H:mm:ss, without the 460 ms or the
        // hour's leading zero.
        QTest::newRow("midnight") << QVariant(QDateTime(QDate(2026, 3, 1), QTime(0, 0))) << "01.03.2026";
        QTest::newRow("with time") << QVariant(QDateTime(QDate(1899, 12, 31), QTime(9, 17, 23, 460))) << "31.12.1899 9:17:23";
        // Decimal comma, no group separator: 1234.5 becomes 1234,5.
        QTest::newRow("decimal") << QVariant(1234.5) << "1234,5";
        QTest::newRow("integer") << QVariant(42) << "42";
        QTest::newRow("text keeps tabs") << QVariant(QStringLiteral("a\tb")) << "a\tb";
    }
    void displayText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        const LabelFile file(QString(), QLocale(QLocale::Czech, QLocale::CzechRepublic));
        QCOMPARE(file.displayText(value), text);
    }

    void linesWithoutBreaks()
    {
        // CR LF goes from the company name and its space stays, giving "Firma a.s."; "a\r\nb\nc"
        // loses both kinds of break, giving "abc"; the null value leaves an empty field.
        LabelFile file(QStringLiteral("Firma\r\n a.s."), QLocale(QLocale::Czech, QLocale::CzechRepublic));
        file.addDevice({7, QStringLiteral("a\r\nb\nc"), QVariant()});
        QCOMPARE(file.lines(), (QStringList{"kx", "7;abc;;Firma a.s.;"}));
    }

    void programChoice_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("both: vandel2 wins") << QStringList{"vandel2", "vandeloem"} << "vandel2";
        QTest::newRow("only vandeloem") << QStringList{"vandeloem"} << "vandeloem";
        QTest::newRow("only vandel2") << QStringList{"vandel2"} << "vandel2";
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("a folder is no program") << QStringList{"vandel2/"} << "";
    }
    void programChoice()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, chosen);
#ifdef Q_OS_WIN
        const QString suffix = QStringLiteral(".exe");
#else
        const QString suffix;
#endif
        QTemporaryDir dir;
        for (const QString &name : present) {
            if (name.endsWith(u'/')) {
                // The folder carries the program's exact file name, so only being a folder keeps
                // it from being chosen.
                QVERIFY(QDir(dir.path()).mkdir(name.chopped(1) + suffix));
                continue;
            }
            QFile f(dir.filePath(name + suffix));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Nothing found gives a null QString, not a name with the suffix.
        QCOMPARE(LabelFile::programIn(dir.path()), chosen.isEmpty() ? QString() : chosen + suffix);
    }

    void writeReplacesWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kx.csv"));
        LabelFile file(QStringLiteral("F"));
        file.addDevice({1});
        QVERIFY(file.write(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // UTF-8 with a byte-order mark, a "kx" header and CR LF line ends.
        QCOMPARE(f.readAll(), QByteArray("\xEF\xBB\xBFkx\r\n1;F;\r\n"));
        QString error;
        // A folder that does not exist makes writing fail and fills the error text.
        QVERIFY(!file.write(dir.filePath(QStringLiteral("missing/kx.csv")), &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLabelFile)
#include "tst_labelfile.moc"
