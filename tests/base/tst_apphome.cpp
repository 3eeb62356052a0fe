#include "base/apphome.h"
#include "base/lexicon.h"
#include "base/messagenumbers.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

    // A home the program may not write into is named in a plain message before anything is
    // written, whether the folder exists or would have to be made inside a read-only one.
    void readOnlyHomeSaysSo_data()
    {
        QTest::addColumn<QString>("readOnly"); // the folder made read-only, under the test's root
        QTest::addColumn<QString>("home");
        QTest::newRow("existing home") << "home" << "home";
        QTest::newRow("home inside a read-only folder") << "shared" << "shared/new/home";
    }

    void readOnlyHomeSaysSo()
    {
        QFETCH(QString, readOnly);
        QFETCH(QString, home);
        TestHome root;
        // The test root must be reachable by the unprivileged user the check runs as.
        QVERIFY(::chmod(QFile::encodeName(root.folder()).constData(), 0755) == 0);
        QVERIFY(QDir().mkpath(root.path(readOnly)));
        QVERIFY(::chmod(QFile::encodeName(root.path(readOnly)).constData(), 0555) == 0);

        const AppHome appHome(root.path(home));
        const QString error = prepareWithoutPrivileges(appHome);
        QVERIFY(::chmod(QFile::encodeName(root.path(readOnly)).constData(), 0755) == 0);

        QCOMPARE(error, Lexicon()(Message::HomeNotWritable) + u' ' + QDir::toNativeSeparators(appHome.folder()));
        QVERIFY(QDir(root.path(readOnly)).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

private:
    // prepare() as an ordinary user sees it: the administrator may write anywhere, so when the
    // tests run as root the check runs in a child that has given up root first.
    static QString prepareWithoutPrivileges(const AppHome &home)
    {
        if (::geteuid() != 0) {
            QString error;
            return home.prepare(&error) ? QString() : error;
        }
        int channel[2];
        if (::pipe(channel) != 0)
            return QStringLiteral("no pipe");
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            const gid_t nobodyGroup = 65534;
            const uid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(nobody) != 0)
                ::_exit(3);
            QString error;
            const QByteArray text = (home.prepare(&error) ? QString() : error).toUtf8();
            const bool written = ::write(channel[1], text.constData(), size_t(text.size())) == text.size();
            ::_exit(written ? 0 : 4);
        }
        ::close(channel[1]);
        QByteArray text;
        char buffer[512];
        for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, n);
        ::close(channel[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return QStringLiteral("the unprivileged child failed: %1").arg(status);
        return QString::fromUtf8(text);
    }
};

QTEST_GUILESS_MAIN(TestAppHome)
#include "tst_apphome.moc"
