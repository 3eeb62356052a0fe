#include "base/jobprogress.h"

#include <QTextStream>
#include <QThread>
#include <QtTest>

#include <atomic>

// The progress line of the headless commands, and work that runs beside a watched job.
class TestJobProgress : public QObject
{
    Q_OBJECT
private slots:
    void lineOnlyOnATerminal_data();
    void lineOnlyOnATerminal();
    void workBesideKeepsTheWatcherAlive();
};

void TestJobProgress::lineOnlyOnATerminal_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QString>("expected");
    // Rewritten in place; a shorter text blanks what is left of the longer one; a line break
    // at the end. Into a pipe or a log: nothing at all.
    QTest::newRow("terminal") << true
                              << QStringLiteral("\rexportuje se seznam: 0 %\rexportuje se seznam: 50 %"
                                                "\rzápis                    \rzápis: 7\n");
    QTest::newRow("pipe") << false << QString();
}

void TestJobProgress::lineOnlyOnATerminal()
{
    QFETCH(bool, terminal);
    QFETCH(QString, expected);
    QString written;
    QTextStream out(&written);
    TerminalProgress progress(out, terminal);
    progress.begin(QStringLiteral("exportuje se seznam"), 200);
    progress.advance(100);      // within the redraw pause: not drawn yet
    progress.advance(100, 200);
    QThread::msleep(250);
    progress.advance(100);      // drawn now
    progress.begin(QStringLiteral("zápis"));
    progress.advance(7);
    progress.finish();
    progress.finish();          // once only
    QCOMPARE(written, expected);
}

void TestJobProgress::workBesideKeepsTheWatcherAlive()
{
    struct Counting : JobProgress
    {
        int calls = 0;
        Qt::HANDLE thread = nullptr;
        void shown(bool) override
        {
            ++calls;
            thread = QThread::currentThreadId();
        }
    } progress;
    std::atomic<Qt::HANDLE> workThread = nullptr;
    runBeside(&progress, [&] {
        workThread = QThread::currentThreadId();
        QThread::msleep(200);
    });
    QVERIFY(workThread != QThread::currentThreadId());
    QVERIFY2(progress.calls >= 3, qPrintable(QString::number(progress.calls)));
    QCOMPARE(progress.thread, QThread::currentThreadId());
    // Without a watcher the work runs right here.
    runBeside(nullptr, [&] { workThread = QThread::currentThreadId(); });
    QCOMPARE(workThread.load(), QThread::currentThreadId());
}

QTEST_GUILESS_MAIN(TestJobProgress)
#include "tst_jobprogress.moc"
