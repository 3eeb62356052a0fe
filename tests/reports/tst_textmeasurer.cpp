#include "reports/ui/qttextmeasurer.h"

#include <QApplication>
#include <QtTest>

// The measurer decides most "does it fit" questions from a bound of the characters' advances
// before it shapes a text: the lines must be those that measuring every piece gives.
class TestTextMeasurer : public QObject
{
    Q_OBJECT
private slots:
    void linesAreThoseOfShapedWidths_data();
    void linesAreThoseOfShapedWidths();
};

void TestTextMeasurer::linesAreThoseOfShapedWidths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bold");
    QTest::newRow("czech") << QStringLiteral("Žluťoučký kůň úpěl ďábelské ódy") << false;
    // Kerning pairs and narrow letters: the places where shaping and the sum of advances part.
    QTest::newRow("kerning") << QStringLiteral("AVAWAY To Ty Te Vo Wa LT AVATAR FAVA") << true;
    QTest::newRow("narrow") << QStringLiteral("iiiiii llll ||||| jjjj fi fl ffi") << false;
    QTest::newRow("one long word") << QStringLiteral("Kotelnaúdržbuaservisničerpadelvevšechprovozovnách") << false;
    QTest::newRow("tab and breaks") << QStringLiteral("a\tb\nnový řádek\r\nа кириллица") << false;
    QTest::newRow("combining marks, other scripts") << QStringLiteral("e\u0301e\u0301 שלום мир 日本語") << false;
}

void TestTextMeasurer::linesAreThoseOfShapedWidths()
{
    QFETCH(QString, text);
    QFETCH(bool, bold);
    FontSpec font{QStringLiteral("DejaVu Sans"), 10};
    font.bold = bold;
    QtTextMeasurer measurer;
    QtTextMeasurer shaping;
    const double whole = shaping.width(text, font);
    // Every width from 2 mm to past the whole text, a quarter of a millimetre apart.
    QList<double> widths;
    for (double w = 2; w < whole + 5; w += 0.25)
        widths << w;
    for (const double w : widths) {
        for (const bool wrap : {true, false}) {
            const QStringList expected =
                wrapWords(text, w, wrap, [&](const QString &s) { return shaping.width(s, font); });
            QCOMPARE(measurer.lines(text, font, w, wrap), expected);
        }
    }
}

QTEST_MAIN(TestTextMeasurer)
#include "tst_textmeasurer.moc"
