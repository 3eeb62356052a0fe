/*
 * Checks how CommandLine::parse splits the words after the program name into a file, a command and
 * a home folder, and whether the manual page agrees with --help. Each fileOrCommand row gives
 * those words and the expected three fields, or marks them as a parse error. manualCoversHelp
 * reads the roff source of the manual page once, through manualText, then checks the names from
 * CommandLine::commands() and every long option found in CommandLine::usage() against it.
 */
#include "app/commandline.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

// What the command line asks for, and whether the manual page describes all that --help lists.
class TestCommandLine : public QObject
{
    Q_OBJECT

    // The manual page as a reader sees its words: roff's escaped minus and font changes gone.
    static QString manualText()
    {
        // KX_SOURCE_DIR must expand to a string literal, since it is joined to the path at compile
        // time.
        QFile file(QStringLiteral(KX_SOURCE_DIR "/packaging/kx.1"));
        // An unreadable page gives an empty string, which manualCoversHelp rejects before any
        // lookup.
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        QString text = QString::fromUtf8(file.readAll());
        // roff writes a hyphen as "\-", so "\-\-home" becomes "--home" and option lookups can
        // match it.
        text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
        // Drops the font switches \fB, \fI, \fR and \fP, so "\fB--pdf\fR" reads as "--pdf".
        text.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
        return text;
    }

private slots:
    void fileOrCommand_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("home");
        QTest::addColumn<bool>("fails");
        QTest::newRow("csv file") << QStringList{QStringLiteral("devices.csv")} << QStringLiteral("devices.csv")
                                  << QString() << QString() << false;
        QTest::newRow("template after --home")
            << QStringList{QStringLiteral("--home"), QStringLiteral("/h"), QStringLiteral("/t/card.fr3")}
            << QStringLiteral("/t/card.fr3") << QString() << QStringLiteral("/h") << false;
        QTest::newRow("--home after the file")
            << QStringList{QStringLiteral("a b.csv"), QStringLiteral("--home"), QStringLiteral("/h")}
            << QStringLiteral("a b.csv") << QString() << QStringLiteral("/h") << false;
        QTest::newRow("a command") << QStringList{QStringLiteral("check")} << QString() << QStringLiteral("check")
                                   << QString() << false;
        // The command's own arguments are its, even when they name files.
        QTest::newRow("report's template stays its argument")
            << QStringList{QStringLiteral("report"), QStringLiteral("card.fr3"), QStringLiteral("--pdf"), QStringLiteral("x.pdf")}
            << QString() << QStringLiteral("report") << QString() << false;
        QTest::newRow("a mistyped command stays a command")
            << QStringList{QStringLiteral("chek")} << QString() << QStringLiteral("chek") << QString() << false;
        QTest::newRow("two files") << QStringList{QStringLiteral("a.csv"), QStringLiteral("b.csv")} << QStringLiteral("a.csv")
                                   << QString() << QString() << true;
    }

    void fileOrCommand()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, file);
        QFETCH(QString, command);
        QFETCH(QString, home);
        QFETCH(bool, fails);
        // parse gets the whole argument list, program name "kx" included, so rows list only the
        // words after it.
        const CommandLine line = CommandLine::parse(QStringList{QStringLiteral("kx")} + words);
        // A failing row checks only that error is set; its other columns are not compared.
        QCOMPARE(!line.error.isEmpty(), fails);
        if (fails)
            return;
        QCOMPARE(line.file, file);
        QCOMPARE(line.command, command);
        QCOMPARE(line.home, home);
    }

    // Every command and option that --help lists is described in the manual page, and every
    // command the program runs is listed by --help.
    void manualCoversHelp()
    {
        const QString manual = manualText();
        QVERIFY(!manual.isEmpty());
        const QString usage = CommandLine::usage();
        for (const QString &command : CommandLine::commands()) {
            // The command must start an indented usage line and be followed by a space, as in "\n
            // check ...".
            QVERIFY2(usage.contains(QStringLiteral("\n  ") + command + u' '), qPrintable(command));
            // The entry is a ".TP" line, then a macro line such as ".B report"; the word boundary
            // keeps "reports" from counting as "report".
            QVERIFY2(manual.contains(QRegularExpression(QStringLiteral("\\.TP\\n\\.[A-Z]+ \"?") + command + QStringLiteral("\\b"))),
                     qPrintable(QStringLiteral("the manual page has no entry for ") + command));
        }
        // The lookbehind skips a dash run inside another word, as in "a--b", and any third dash of
        // "---".
        QRegularExpressionMatchIterator options =
            QRegularExpression(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*")).globalMatch(usage);
        QStringList missing;
        while (options.hasNext()) {
            const QString option = options.next().captured(0);
            // Boundaries on both sides keep "--homedir" in the page from standing for "--home".
            if (!manual.contains(QRegularExpression(QStringLiteral("(?<![\\w-])") + option + QStringLiteral("(?![\\w-])"))))
                missing << option;
        }
        // An option named several times in usage is reported once.
        missing.removeDuplicates();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the manual page: ") + missing.join(u' ')));
        QVERIFY(manual.contains(QStringLiteral(".RI [ FILE ]")));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
