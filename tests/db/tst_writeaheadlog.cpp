#include "attachments/attachmentstore.h"
#include "db/database.h"
#include "support/enginefixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// The embedded database's write-ahead log grows to the size of the largest transaction and
// keeps that size: a program killed after storing a large attachment leaves it large. The
// next start gives the space back, and it stays small afterwards.
class TestWriteAheadLog : public QObject
{
    Q_OBJECT
private slots:
    void killedAfterALargeAttachmentGivesTheLogBackAtTheNextStart()
    {
        EngineCase c(QStringLiteral("sqlite"));
        c.db.execute(QStringLiteral("insert into devices(devicename) values('Čerpadlo')"));
        const QString data = c.db.dataFolder() + QStringLiteral("/kx1.sqlite");
        const QString log = data + QStringLiteral("-wal");
        QTemporaryDir dir;
        const QString large = dir.filePath(QStringLiteral("výkres.bin"));
        QFile file(large);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 24; ++i) {
            block[i] = char(i);
            file.write(block);
        }
        file.close();
        c.db.close();

        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            // The add commits, and the program is killed before it could close the database.
            if (c.bootstrap() && AttachmentStore::of(c.db).add(AttachmentBinding::Device, 1, large) > 0)
                ::raise(SIGKILL);
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFSIGNALED(status));
        QVERIFY2(QFileInfo(log).size() > 20 * 1024 * 1024, qPrintable(QString::number(QFileInfo(log).size())));

        QVERIFY(c.bootstrap());
        QVERIFY2(QFileInfo(log).size() < 4 * 1024 * 1024, qPrintable(QString::number(QFileInfo(log).size())));
        QCOMPARE(AttachmentStore::of(c.db).list(AttachmentBinding::Device, 1).size(), 1);
        // A clean close after more large writes gives it back as well.
        AttachmentStore::of(c.db).add(AttachmentBinding::Device, 1, large);
        c.db.close();
        QVERIFY(!QFileInfo::exists(log) || QFileInfo(log).size() < 4 * 1024 * 1024);
    }
};

QTEST_GUILESS_MAIN(TestWriteAheadLog)
#include "tst_writeaheadlog.moc"
