#include "base/ui/attachmentbadge.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QtTest>

// The attachment picture: a greyed clip without files, the clip with a badge in the
// palette's highlight when there are, sharp at 200 % and in a high-contrast palette.
class TestAttachmentBadge : public QObject
{
    Q_OBJECT

    static int pixelsNear(const QImage &image, const QColor &colour)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 200 && qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40
                    && qAbs(c.blue() - colour.blue()) < 40)
                    ++n;
            }
        return n;
    }

private slots:
    void emptyAndFilledDifferAtAGlance_data()
    {
        QTest::addColumn<bool>("highContrast");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("desktop palette, 100 %") << false << qreal(1.0);
        QTest::newRow("desktop palette, 200 %") << false << qreal(2.0);
        QTest::newRow("high contrast, 100 %") << true << qreal(1.0);
        QTest::newRow("high contrast, 200 %") << true << qreal(2.0);
    }

    void emptyAndFilledDifferAtAGlance()
    {
        QFETCH(bool, highContrast);
        QFETCH(qreal, ratio);
        const QPalette before = QApplication::palette();
        if (highContrast) {
            QPalette contrast(Qt::white, Qt::black);
            contrast.setColor(QPalette::Window, Qt::black);
            contrast.setColor(QPalette::WindowText, Qt::white);
            contrast.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
            contrast.setColor(QPalette::Highlight, Qt::yellow);
            contrast.setColor(QPalette::HighlightedText, Qt::black);
            QApplication::setPalette(contrast);
        }
        const QPalette palette = QApplication::palette();
        const QImage empty = AttachmentBadge::icon(0).pixmap(QSize(32, 32), ratio).toImage();
        const QImage three = AttachmentBadge::icon(3).pixmap(QSize(32, 32), ratio).toImage();
        QApplication::setPalette(before);
        QCOMPARE(empty.size(), QSize(32, 32) * ratio);
        QCOMPARE(three.size(), QSize(32, 32) * ratio);
        const int area = three.width() * three.height();
        // Without files: no badge, the clip in the palette's greyed ink.
        QCOMPARE(pixelsNear(empty, palette.color(QPalette::Highlight)), 0);
        QVERIFY(pixelsNear(empty, palette.color(QPalette::Disabled, QPalette::WindowText)) > area / 40);
        // With files: a badge covering a good part of the picture, its number in the
        // highlighted-text colour, and the clip in full ink.
        QVERIFY(pixelsNear(three, palette.color(QPalette::Highlight)) > area / 8);
        QVERIFY(pixelsNear(three, palette.color(QPalette::HighlightedText)) > 0);
        QVERIFY(pixelsNear(three, palette.color(QPalette::Active, QPalette::WindowText)) > area / 40);
    }
};

QTEST_MAIN(TestAttachmentBadge)
#include "tst_attachmentbadge.moc"
