#include "base/apphome.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Where the program keeps its home, and where a new home takes its first files from: an
// installation under <prefix>/bin and <prefix>/share/tarnvik, a portable copy, a build tree.
class TestAppHome : public QObject
{
    Q_OBJECT

private:
    static bool writeFile(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    }

    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        qunsetenv("KX_HOME");
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("expected"); // "opt", "env", "bin" or "user"

        QTest::newRow("option wins") << "opt" << "env" << false << "opt";
        QTest::newRow("environment next") << "" << "env" << true << "env";
        QTest::newRow("portable copy keeps its home beside it") << "" << "" << false << "bin";
        QTest::newRow("installed program never writes into bin") << "" << "" << true << "user";
    }

    void resolve()
    {
        QFETCH(QString, option);
        QFETCH(QString, environment);
        QFETCH(bool, installed);
        QFETCH(QString, expected);

        TestHome root;
        const QString bin = root.path(QStringLiteral("prefix/bin"));
        QVERIFY(QDir().mkpath(bin));
        if (installed)
            QVERIFY(QDir().mkpath(root.path(QStringLiteral("prefix/share/tarnvik"))));
        qputenv("XDG_DATA_HOME", root.path(QStringLiteral("user")).toLocal8Bit());
        const QMap<QString, QString> folders{
            {QStringLiteral("opt"), root.path(QStringLiteral("opt/"))},
            {QStringLiteral("env"), root.path(QStringLiteral("env/"))},
            {QStringLiteral("bin"), bin + u'/'},
            {QStringLiteral("user"), root.path(QStringLiteral("user/tarnvik/"))},
        };
        if (!environment.isEmpty())
            qputenv("KX_HOME", folders.value(environment).toLocal8Bit());
        const QString home = AppHome::resolve(option.isEmpty() ? QString() : folders.value(option), bin);
        qunsetenv("KX_HOME");
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(home, folders.value(expected));
    }

    void installedFilesSeedANewHome()
    {
        TestHome root;
        const QString bin = root.path(QStringLiteral("prefix/bin"));
        QVERIFY(QDir().mkpath(bin));
        QCOMPARE(AppHome::installedFilesBeside(bin), QString()); // nothing installed yet

        const QString shared = root.path(QStringLiteral("prefix/share/tarnvik/"));
        QVERIFY(writeFile(shared + QStringLiteral("sql/sqlite/kx.sql"), "-- installed schema\n"));
        QVERIFY(writeFile(shared + QStringLiteral("setup/lng/en.lng"), "installed language\n"));
        QCOMPARE(AppHome::installedFilesBeside(bin), shared);

        AppHome home(root.path(QStringLiteral("home")));
        home.setShippedFolder(AppHome::installedFilesBeside(bin));
        // A file the user already has is kept as it is.
        QVERIFY(writeFile(home.path(QStringLiteral("setup/lng/en.lng")), "the user's own\n"));
        QVERIFY(home.prepare());
        QCOMPARE(readFile(home.path(QStringLiteral("sql/sqlite/kx.sql"))), QByteArray("-- installed schema\n"));
        QCOMPARE(readFile(home.path(QStringLiteral("setup/lng/en.lng"))), QByteArray("the user's own\n"));
        // Only what the installation holds is copied, not the copies built into the program.
        QVERIFY(!QFile::exists(home.path(QStringLiteral("sql/postgresql/kx.sql"))));
        QVERIFY(!QFile::exists(home.path(QStringLiteral("sql/sqlite/kx.sql.part"))));
    }
};

QTEST_GUILESS_MAIN(TestAppHome)
#include "tst_apphome.moc"
