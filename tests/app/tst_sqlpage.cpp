/*
 * Tests the SQL page on a SQLite EngineCase. Text typed into the statement memo runs through
 * runTypedCommand: a select replaces the output memo with its rows, other statements run and leave
 * the output empty, and the refresh handler fires once for each successful run. A failing
 * statement gives one error message, clears the output and skips the refresh; the filter box hands
 * its text to the filter handler and reports any DbError it throws. The last test removes a
 * damaged stored archive either through the page's buttons after a careful question or through
 * runMirrorCommand with the database closed.
 */
#include "app/mirrorcommand.h"
#include "app/ui/sqlpage.h"
#include "reports/archivestore.h"
#include "db/dberror.h"
#include "db/sqlquery.h"
#include "support/enginefixture.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// Counts the rows of devices; the value is read straight after open(), from the first row.
int deviceCount(Database &db)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("select count(*) from devices"));
    q.open();
    return q.value(0).toInt();
}
} // namespace

class TestSqlPage : public QObject
{
    Q_OBJECT

private slots:
    void runsStatements_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("devices");
        // Surrounding spaces and newlines are trimmed; in the output the columns of a row are
        // joined with no separator and rows are split by newlines, so 12 and Pump become "12Pump".
        QTest::newRow("select") << "  select devicenumber, devicename from devices order by devicenumber \n"
                                << "12Pump\n13Drill" << 2;
        QTest::newRow("update runs as a command") << "update devices set devicename='Saw' where devicenumber=13"
                                                  << "" << 2;
        // Although this insert is opened like a query, it still copies the two rows, giving four,
        // and it shows no output.
        QTest::newRow("insert from a select is opened") << "insert into devices(devicename) select devicename from devices"
                                                        << "" << 4;
        // A NULL column adds nothing to the row, so only "12" is left.
        QTest::newRow("select in capitals, NULL as nothing") << "SELECT devicenumber, owner FROM devices WHERE devicenumber=12"
                                                             << "12" << 2;
    }
    void runsStatements()
    {
        QFETCH(QString, statement);
        QFETCH(QString, output);
        QFETCH(int, devices);
        EngineCase c(QStringLiteral("sqlite"));
        c.db.execute(QStringLiteral("insert into devices(devicenumber,devicename) values (12,'Pump')"));
        c.db.execute(QStringLiteral("insert into devices(devicenumber,devicename) values (13,'Drill')"));
        SqlPage page(c.db, c.prompter, c.lexicon);
        int refreshed = 0;
        page.setRefreshHandler([&] { ++refreshed; });
        // Old output in the memo shows that a run replaces it instead of adding to it.
        page.sqlvystupmemo()->setPlainText(QStringLiteral("old output"));
        page.sqlmemo()->setPlainText(statement);
        page.runTypedCommand();
        QCOMPARE(page.sqlvystupmemo()->toPlainText(), output);
        QCOMPARE(deviceCount(c.db), devices);
        QCOMPARE(refreshed, 1);
        QVERIFY(c.prompter.messages().isEmpty());
    }

    void failingStatementIsShown()
    {
        EngineCase c(QStringLiteral("sqlite"));
        SqlPage page(c.db, c.prompter, c.lexicon);
        int refreshed = 0;
        page.setRefreshHandler([&] { ++refreshed; });
        page.sqlvystupmemo()->setPlainText(QStringLiteral("old output"));
        page.sqlmemo()->setPlainText(QStringLiteral("delete from nosuchtable"));
        // The scripted prompter must expect the one error message before the run.
        c.prompter.expectMessage();
        page.runTypedCommand();
        QCOMPARE(c.prompter.messages().size(), 1);
        QCOMPARE(c.prompter.messages().at(0).kind, Prompter::Kind::Error);
        QCOMPARE(c.prompter.messages().at(0).caption, QStringLiteral("chyba"));
        // The error text is a fixed prefix followed by the engine's message, which names the
        // missing table.
        QVERIFY(c.prompter.messages().at(0).text.startsWith(QStringLiteral("Příkaz nelze provést. ")));
        QVERIFY(c.prompter.messages().at(0).text.contains(QStringLiteral("nosuchtable")));
        QVERIFY(page.sqlvystupmemo()->toPlainText().isEmpty());
        QCOMPARE(refreshed, 0);

        // An empty text does nothing at all.
        page.sqlmemo()->setPlainText(QStringLiteral("  \n "));
        // Whitespace-only text shows no message, so the count stays at one.
        page.runTypedCommand();
        QCOMPARE(c.prompter.messages().size(), 1);
    }

    void filterHandsTheStatementOn()
    {
        EngineCase c(QStringLiteral("sqlite"));
        SqlPage page(c.db, c.prompter, c.lexicon);
        // The filter box starts with "select * from devices".
        QCOMPARE(page.sqlcb()->currentText(), QStringLiteral("select * from devices"));
        QStringList received;
        page.setFilterHandler([&](const QString &statement) {
            received << statement;
            // The handler throws DbError for any statement containing "bad", the way a failing
            // filter would.
            if (statement.contains(QLatin1String("bad")))
                throw DbError(QStringLiteral("no such column: bad"));
        });
        page.useTypedFilter();
        QCOMPARE(received, QStringList{"select * from devices"});
        page.sqlcb()->setCurrentText(QStringLiteral("select bad from devices"));
        c.prompter.expectMessage();
        page.useTypedFilter();
        QCOMPARE(received.size(), 2);
        QCOMPARE(c.prompter.messages().size(), 1);
        QCOMPARE(c.prompter.messages().at(0).caption, QStringLiteral("chyba"));
        // A thrown DbError becomes an error message made of the same prefix and the error's own
        // text.
        QCOMPARE(c.prompter.messages().at(0).text, QStringLiteral("Příkaz nelze provést. no such column: bad"));
    }

    // A stored archive that cannot be unpacked goes without SQL by hand: from the page's
    // button after a careful question, or from the terminal. The other archive stays.
    void dropsAStoredArchive_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("settings button, yes") << "dropsetupb" << "setup" << true;
        QTest::newRow("reports button, no") << "dropreportsb" << "reports" << false;
        QTest::newRow("command") << "mirror --drop" << "reports" << true;
    }
    void dropsAStoredArchive()
    {
        QFETCH(QString, from);
        QFETCH(QString, archive);
        QFETCH(bool, dropped);
        EngineCase c(QStringLiteral("sqlite"));
        ArchiveStore store(c.db);
        // Both archives are stored with bytes that are not a valid zip.
        store.replace(QStringLiteral("setup.zip"), QStringLiteral("setup\\"), "damaged");
        store.replace(QStringLiteral("reports.zip"), QStringLiteral("reports\\"), "damaged");
        const QString name = archive + QStringLiteral(".zip");
        // The archive that is not dropped; it must survive in every row.
        const QString other = archive == QLatin1String("setup") ? QStringLiteral("reports.zip") : QStringLiteral("setup.zip");
        if (from.startsWith(QLatin1String("mirror"))) {
            // The database is closed first, because the command opens the home's database itself.
            c.db.close();
            QString outText, errText;
            QTextStream out(&outText), err(&errText);
            QCOMPARE(runMirrorCommand(c.appHome, {QStringLiteral("--drop"), archive}, out, err), 0);
            QVERIFY2(outText.contains(QStringLiteral("Removed ") + name), qPrintable(outText + errText));
            // bootstrap() reopens the database so that the store can read it below.
            QVERIFY(c.bootstrap());
            // "--drop all" ends with exit code 2, and the checks below show the other archive is
            // still there.
            QCOMPARE(runMirrorCommand(c.appHome, {QStringLiteral("--drop"), QStringLiteral("all")}, out, err), 2);
        } else {
            SqlPage page(c.db, c.prompter, c.lexicon);
            auto *button = page.findChild<QPushButton *>(from);
            QVERIFY(button);
            QCOMPARE(button->accessibleName(), button->text());
            // Answers the careful question with Yes or No, depending on the row.
            c.prompter.expectMessage(dropped ? Prompter::Answer::Yes : Prompter::Answer::No);
            button->click();
            QVERIFY(c.prompter.scriptDone());
            QCOMPARE(c.prompter.messages().at(0).kind, Prompter::Kind::CarefulQuestion);
            QVERIFY(c.prompter.messages().at(0).text.contains(name));
        }
        // The archive is gone exactly when it was dropped; the other one is always kept.
        QCOMPARE(store.read(name).has_value(), !dropped);
        QVERIFY(store.read(other).has_value());
    }
};

QTEST_MAIN(TestSqlPage)
#include "tst_sqlpage.moc"
