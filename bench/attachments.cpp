// bench_attachments HOME CONNECTION CASE FILE: times one attachment case on the database the
// connection string names (kx1 is made in it when missing) and prints the milliseconds (wall
// and processor time of this process) and the process's peak memory.
//   add   adds FILE to device 1
//   open  writes the newest attachment of device 1 to FILE (what opening writes out)
#include "attachments/attachmentstore.h"
#include "base/apphome.h"
#include "base/consoleprompter.h"
#include "base/lexicon.h"
#include "db/bootstrap.h"
#include "db/database.h"
#include "db/udlfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <sys/resource.h>

namespace {
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Processor time (user and system) of this process so far, in milliseconds.
long long cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: bench_attachments HOME CONNECTION add|open FILE\n");
        return 2;
    }
    AppHome home(args[1]);
    home.prepare();
    UdlFile::WriteUdlFile(home.path(QStringLiteral("mssql.udl")), args[2]);
    Lexicon lexicon;
    QTextStream err(stderr);
    ConsolePrompter prompter(err);
    Database db(home.folder());
    DatabaseBootstrap boot(home, db, prompter, lexicon);
    if (!boot.connect())
        return 1;
    boot.applyDateSettings();
    if (!boot.ensureDatabase())
        return 1;
    boot.selectDatabase();
    boot.upgradeSchema();
    AttachmentStore &store = AttachmentStore::of(db);
    const long before = peakKb();

    const long long cpuBefore = cpuMs();
    QElapsedTimer timer;
    timer.start();
    if (args[3] == QLatin1String("add")) {
        store.add(AttachmentBinding::Device, 1, args[4]);
    } else {
        const QList<AttachmentStore::Entry> entries = store.list(AttachmentBinding::Device, 1);
        if (entries.isEmpty())
            return 1;
        QFile out(args[4]);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || !store.writeContent(AttachmentBinding::Device, 1, entries.last().id, out))
            return 1;
    }
    std::printf("%s %lld ms (cpu %lld ms), peak %ld MB (%ld MB before the case)\n", qPrintable(args[3]),
                static_cast<long long>(timer.elapsed()), cpuMs() - cpuBefore, peakKb() / 1024, before / 1024);
    return 0;
}
