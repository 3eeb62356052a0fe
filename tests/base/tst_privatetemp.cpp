#include "base/privatetemp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

// The program's own temporary folder: readable by its user alone, one folder per process, and
// what a process that no longer runs left there goes at the next start.
class TestPrivateTemp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_systemTemp = qgetenv("TMPDIR"); }
    void cleanup()
    {
        qputenv("TMPDIR", m_systemTemp);
        m_tmp.reset();
    }

    // Each case in a system temporary folder of its own.
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        qputenv("TMPDIR", QFile::encodeName(m_tmp->path()));
    }

    void ownFolderIsPrivate()
    {
        QString error;
        const QString own = PrivateTemp::folder(&error);
        QVERIFY2(!own.isEmpty(), qPrintable(error));
        QCOMPARE(own, m_tmp->path() + QStringLiteral("/tarnvik-%1/%2/").arg(::getuid()).arg(QCoreApplication::applicationPid()));
        for (const QString &folder : {own, QFileInfo(own + QStringLiteral("..")).canonicalFilePath()}) {
            struct stat info;
            QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
            QCOMPARE(info.st_mode & 0777, 0700u);
        }
        PrivateTemp::removeOwn();
        QVERIFY(!QFileInfo::exists(own));
    }

    // A user folder another user prepared (here: a link pointing elsewhere) is not used.
    void plantedUserFolderIsRefused()
    {
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), m_tmp->path() + QStringLiteral("/tarnvik-%1").arg(::getuid())));
        QString error;
        QVERIFY(PrivateTemp::folder(&error).isEmpty());
        QVERIFY(!error.isEmpty());
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    void leftoversOfEndedProcessesGo()
    {
        const QString user = m_tmp->path() + QStringLiteral("/tarnvik-%1/").arg(::getuid());
        const QString own = PrivateTemp::folder();
        QVERIFY(!own.isEmpty());
        // A process number no process has (above the kernel's limit), and one that runs.
        QVERIFY(QDir().mkpath(user + QStringLiteral("4999999/reports")));
        QVERIFY(QDir().mkpath(user + QStringLiteral("1")));
        QFile left(user + QStringLiteral("4999999/reports/servis.pdf"));
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.close();
        PrivateTemp::clearLeftovers();
        QVERIFY(!QFileInfo::exists(user + QStringLiteral("4999999")));
        QVERIFY(QFileInfo::exists(user + QStringLiteral("1")));
        QVERIFY(QFileInfo::exists(own));
    }

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    QByteArray m_systemTemp;
};

QTEST_GUILESS_MAIN(TestPrivateTemp)
#include "tst_privatetemp.moc"
