#include "app/ui/programblock.h"
#include "import/ui/importwindow.h"
#include "reports/ui/designerwindow.h"
#include "support/runningprogram.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QtTest>

// kx FILE: the program opens a file the desktop hands it in the window that reads such files.
class TestOpenFile : public QObject
{
    Q_OBJECT

    static QString write(const TestHome &home, const QString &name, const QByteArray &bytes)
    {
        QFile file(home.path(name));
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(bytes);
        return file.fileName();
    }

private slots:
    // A CSV file fills the device import's preview, split at the separator its first line uses.
    void csvOpensTheImport_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("semicolons") << QByteArray("cislo;nazev\n7;\"Vrtačka, stará\"\n8;Pila\n");
        QTest::newRow("commas, a semicolon inside quotes")
            << QByteArray("cislo,\"nazev;x\"\n7,\"Vrtačka, stará\"\n8,Pila\n");
        QTest::newRow("tabs") << QByteArray("cislo\tnazev\n7\tVrtačka, stará\n8\tPila\n");
    }

    void csvOpensTheImport()
    {
        QFETCH(QByteArray, bytes);
        TestHome home;
        RunningProgram r(home);
        QVERIFY(r.started);
        r.program.openFile(write(home, QStringLiteral("devices.csv"), bytes));
        ImportWindow *import = r.program.importWindow();
        QVERIFY(import && import->isVisible());
        QCOMPARE(import->findChild<QLabel *>(QStringLiteral("importvaluel"))->text(), import->targetMarker());
        auto *preview = import->findChild<QTableWidget *>(QStringLiteral("csvsg"));
        QCOMPARE(preview->columnCount(), 2);
        QVERIFY(preview->item(2, 1));
        QCOMPARE(preview->item(2, 1)->text(), QStringLiteral("Vrtačka, stará")); // below the column names and the file's first line
        QVERIFY(r.prompter.shown().isEmpty());
    }

    // A template opens in the designer; any other file is refused with a message naming it.
    void templateOpensTheDesignerOthersAreRefused()
    {
        TestHome home;
        RunningProgram r(home);
        QVERIFY(r.started);
        const QString card = home.path(QStringLiteral("karta.fr3"));
        QVERIFY(QFile::copy(QStringLiteral(KX_SOURCE_DIR "/resources/shipped/reports/cs/devicecard.fr3"), card));
        r.program.openFile(card);
        auto *designer = r.window().findChild<DesignerWindow *>();
        QVERIFY(designer && designer->isVisible());
        QCOMPARE(designer->editor().path(), card);
        designer->hide();

        const QString other = write(home, QStringLiteral("notes.txt"), "x");
        r.prompter.expectMessage();
        r.program.openFile(other);
        QCOMPARE(r.prompter.messages().size(), 1);
        QCOMPARE(r.prompter.messages().constFirst().kind, Prompter::Kind::Error);
        QVERIFY(r.prompter.messages().constFirst().text.contains(other));
        QVERIFY(r.prompter.messages().constFirst().text.contains(QStringLiteral(".fr3")));
    }
};

QTEST_MAIN(TestOpenFile)
#include "tst_openfile.moc"
