#include "base/lexicon.h"

#include <QtTest>

class TestLexicon : public QObject
{
    Q_OBJECT
private slots:
    void designTexts_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("first caption") << 0 << QStringLiteral("chyba");
        QTest::newRow("question caption") << 3 << QStringLiteral("otázka");
        QTest::newRow("trailing blank 32") << 32 << QStringLiteral("Opravdu odstranit přílohu ? ");
        QTest::newRow("trailing blank 40") << 40 << QStringLiteral("příští servis za ");
        QTest::newRow("unused 49") << 49 << QString();
        QTest::newRow("unused 50") << 50 << QString();
        QTest::newRow("language change") << 101
                                         << QStringLiteral("Změny se plně projeví po restartování programu.");
        QTest::newRow("program name") << 102 << QStringLiteral("Tarnvik");
        QTest::newRow("first column title") << 115 << QStringLiteral("číslo zařízení");
        QTest::newRow("last column title") << 139 << QStringLiteral("datum revize");
        QTest::newRow("caption word") << 146 << QStringLiteral("database");
        QTest::newRow("last, empty") << 147 << QString();
        QTest::newRow("below range") << -1 << QString();
        QTest::newRow("above range") << 148 << QString();
        QTest::newRow("far above range") << 100000 << QString();
    }
    void designTexts()
    {
        QFETCH(int, number);
        QFETCH(QString, text);
        QCOMPARE(Lexicon::designText(number), text);
        const Lexicon lexicon;
        QCOMPARE(lexicon.text(number), text);
        QCOMPARE(lexicon(number), text);
    }

    void everyUsedNumberHasText()
    {
        for (int n = 0; n < Lexicon::count; ++n) {
            const bool unused = n == 49 || n == 50 || n == Lexicon::count - 1;
            QVERIFY2(Lexicon::designText(n).isEmpty() == unused, qPrintable(QString::number(n)));
        }
    }

    void translationsOverlayTheDesignTexts()
    {
        Lexicon lexicon;
        lexicon.setTranslations({{0, QStringLiteral("error")}, {500, QStringLiteral("stray")}});
        QCOMPARE(lexicon.text(0), QStringLiteral("error"));
        QCOMPARE(lexicon.text(1), QStringLiteral("informace")); // untranslated: Czech
        QCOMPARE(lexicon.text(500), QString());                  // out of range stays empty
        lexicon.setTranslations({});
        QCOMPARE(lexicon.text(0), QStringLiteral("chyba"));
    }
};

QTEST_GUILESS_MAIN(TestLexicon)
#include "tst_lexicon.moc"
