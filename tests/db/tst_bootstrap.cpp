#include "app/checkcommand.h"
#include "db/connectionstring.h"
#include "db/database.h"
#include "db/udlfile.h"
#include "support/enginefixture.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

namespace {
// A port on loopback where nothing listens.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Written as the README's first set-up writes it: the failure stands although the named
// database is also missing.
QString unreachableServer()
{
    return QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=%1;User ID=kx;Initial Catalog=kx1").arg(closedPort());
}

// Every file and folder below a folder, with sizes, to see that nothing changed.
QStringList tree(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries << it.filePath().mid(folder.size()) + u' ' + QString::number(it.fileInfo().size());
    }
    entries.sort();
    return entries;
}

// A program home whose mssql.udl names a server that does not answer, and the bootstrap over
// it with a counted connection editor.
struct UnreachableHome
{
    UnreachableHome() : appHome(home.folder()), db(home.folder()), boot(appHome, db, prompter, lexicon)
    {
        appHome.prepare();
        UdlFile::WriteUdlFile(udl(), unreachableServer());
        boot.setConnectionEditor([this] { ++editorCalls; });
    }
    QString udl() const { return appHome.path(QStringLiteral("mssql.udl")); }

    TestHome home;
    AppHome appHome;
    Lexicon lexicon;
    ScriptedPrompter prompter;
    Database db;
    DatabaseBootstrap boot;
    int editorCalls = 0;
};
} // namespace

// Start-up paths around the connection: the failure path with its messages, the switch to the
// embedded database, and the headless check command.
class TestBootstrap : public QObject
{
    Q_OBJECT

private slots:
    void failedConnectionShowsMessagesAndEditor()
    {
        UnreachableHome h;
        ScriptedPrompter &prompter = h.prompter;
        const QString udl = h.udl();
        const QByteArray before = readAll(udl);
        prompter.expectMessage();
        prompter.expectMessage();
        prompter.expectMessage(Prompter::Answer::No);
        QVERIFY(!h.boot.connect());

        const auto shown = prompter.messages();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(0).text, Lexicon::designText(44));
        QCOMPARE(shown.at(0).kind, Prompter::Kind::Error);
        QCOMPARE(shown.at(0).caption, QStringLiteral("EConnectionError"));
        QCOMPARE(shown.at(1).caption, Lexicon::designText(0) + QStringLiteral(": EConnectionError"));
        QVERIFY2(!shown.at(1).text.isEmpty(), "the engine's own error text");
        QCOMPARE(shown.at(2).text, Lexicon::designText(148));
        QCOMPARE(shown.at(2).kind, Prompter::Kind::Question);
        QCOMPARE(h.editorCalls, 1);
        QCOMPARE(readAll(udl), before);
    }

    void acceptingTheOfferSwitchesToTheEmbeddedDatabase()
    {
        UnreachableHome h;
        ScriptedPrompter &prompter = h.prompter;
        const QString udl = h.udl();
        prompter.expectMessage();
        prompter.expectMessage();
        prompter.expectMessage(Prompter::Answer::Yes);
        prompter.expectMessage();
        QVERIFY(!h.boot.connect()); // the program ends; the new file takes effect at the next start
        QCOMPARE(prompter.messages().last().text, Lexicon::designText(46));
        QCOMPARE(h.editorCalls, 0);
        QCOMPARE(UdlFile::connectionStringFromUdl(udl), ConnectionString::embeddedDefault());
    }

    void checkCreatesEverythingOnceOnAnEmptyHome()
    {
        TestHome home;
        AppHome appHome(home.folder());
        QVERIFY(appHome.prepare());
        QString outText, errText;
        {
            QTextStream out(&outText), err(&errText);
            QCOMPARE(runCheckCommand(appHome, out, err), 0);
        }
        QVERIFY2(outText.contains(QLatin1String("Created database kx1")), qPrintable(outText + errText));
        QVERIFY(outText.contains(QLatin1String("Engine: SQLite")));
        QVERIFY(outText.contains(QLatin1String("users: 2")));
        QVERIFY(outText.contains(QLatin1String("devices: 0")));
        QVERIFY(QFile::exists(appHome.path(QStringLiteral("data/kx1.sqlite"))));
        const QByteArray udl = readAll(appHome.path(QStringLiteral("mssql.udl")));
        QVERIFY(udl.startsWith("\xff\xfe[\0o\0"));
        QCOMPARE(udl.count(QByteArray("\r\0\n\0", 4)), 3);

        outText.clear();
        QTextStream out(&outText), err(&errText);
        QCOMPARE(runCheckCommand(appHome, out, err), 0);
        QVERIFY(!outText.contains(QLatin1String("Created")));
        QVERIFY(outText.contains(QLatin1String("users: 2")));
    }

    void shippedFilesAreCopiedOnce()
    {
        TestHome home;
        AppHome appHome(home.folder());
        QVERIFY(!appHome.isInstalled());
        QVERIFY(appHome.prepare());
        QVERIFY(appHome.isInstalled());
        const QString filters = appHome.path(QStringLiteral("setup/filtryzarcs.txt"));
        const QString schema = appHome.path(QStringLiteral("sql/sqlite/kx.sql"));
        QVERIFY(QFile::exists(filters));
        QVERIFY(QFile::exists(schema));

        // The user's deletions stand at the next starts.
        QVERIFY(QFile::remove(filters));
        QVERIFY(QFile::remove(schema));
        const QStringList before = tree(home.folder());
        QVERIFY(appHome.prepare());
        QCOMPARE(tree(home.folder()), before);

        // Without the schema script a new database cannot be made: message 73 says so.
        QString outText, errText;
        {
            QTextStream out(&outText), err(&errText);
            QVERIFY(runCheckCommand(appHome, out, err) != 0);
        }
        QVERIFY2(errText.contains(Lexicon::designText(73)), qPrintable(errText));
        QVERIFY(!QFile::exists(filters));
        QVERIFY(!QFile::exists(schema));
    }

    void checkFailsFastOnAnUnreachableServer()
    {
        TestHome home;
        AppHome appHome(home.folder());
        QVERIFY(appHome.prepare());
        const QString udl = appHome.path(QStringLiteral("mssql.udl"));
        QVERIFY(UdlFile::WriteUdlFile(udl, unreachableServer()));
        // A shipped file the user deleted stays deleted.
        QVERIFY(QFile::remove(appHome.path(QStringLiteral("setup/filtryzarcs.txt"))));
        const QByteArray before = readAll(udl);
        const QStringList filesBefore = tree(home.folder());
        QVERIFY(appHome.prepare()); // what the command line does before the command
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(runCheckCommand(appHome, out, err) != 0);
        QVERIFY(timer.elapsed() < 10000);
        err.flush();
        QVERIFY2(errText.contains(QLatin1String("127.0.0.1")) || errText.contains(QLatin1String("onnect")),
                 qPrintable(errText));
        QCOMPARE(readAll(udl), before);
        QCOMPARE(tree(home.folder()), filesBefore);
    }
};

QTEST_GUILESS_MAIN(TestBootstrap)
#include "tst_bootstrap.moc"
