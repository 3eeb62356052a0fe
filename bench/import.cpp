// bench_import FILE COUNT: writes COUNT device lines to FILE (once) and times their import
// beside the engines' own bulk loaders: on SQLite against `sqlite3 .import` of the same file
// into a scratch table, on PostgreSQL (a throwaway server) against `psql \copy`. Each import
// starts on an empty database; the counts are checked.
// bench_import FILE COUNT sqlite|postgresql  runs one engine only.
// bench_import FILE COUNT index [RUNS]  times the SQLite import without and with the search
// index (its triggers in place), in pairs, each on an empty database.
#include "base/apphome.h"
#include "db/database.h"
#include "db/dayscale.h"
#include "db/sqlquery.h"
#include "devices/devicesearchindex.h"
#include "import/csvtext.h"
#include "import/importstore.h"
#include "support/enginefixture.h"
#include "support/pgserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// Processor seconds (user and system) of this process or of its finished children: on a
// shared machine the wall clock says more about the neighbours than about the import.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Times
{
    double wall = 0;
    double cpu = 0;    // this process, or the loader's process
    double server = 0; // the PostgreSQL server's processes
};

// utime, stime, cutime and cstime of a process in seconds, and its parent; false when gone.
bool processTimes(const QString &pid, double *own, double *reaped, qint64 *parent)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = file.readAll();
    // The fields after the command name, which may hold blanks: state is the first of them.
    const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 15)
        return false;
    const double tick = double(sysconf(_SC_CLK_TCK));
    *parent = f.at(1).toLongLong();
    *own = (f.at(11).toDouble() + f.at(12).toDouble()) / tick;
    *reaped = (f.at(13).toDouble() + f.at(14).toDouble()) / tick;
    return true;
}

// Processor seconds of the whole PostgreSQL server so far: the postmaster with the backends it
// has reaped, and its children still running. On PostgreSQL the server does most of a load's
// work, for psql's \copy as for the program.
double serverCpuSeconds(Database &db)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("select pg_backend_pid()"));
    q.open();
    double own = 0;
    double reaped = 0;
    qint64 postmaster = 0;
    if (!processTimes(q.value(0).toString(), &own, &reaped, &postmaster))
        qFatal("cannot read the server's processes");
    qint64 parent = 0;
    if (!processTimes(QString::number(postmaster), &own, &reaped, &parent))
        qFatal("cannot read the postmaster");
    double total = own + reaped;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (!pid.front().isDigit())
            continue;
        if (processTimes(pid, &own, &reaped, &parent) && parent == postmaster)
            total += own;
    }
    return total;
}

const QStringList names{"Čerpadlo kalové", "Vrtačka příklepová", "Úhlová bruska", "Hasicí přístroj PG6",
                        "Kompresor", "Svářečka MIG", "Motorová pila", "Žebřík hliníkový", "Lékárnička"};
const QStringList owners{"Novák s.r.o.", "Dvořák a syn", "O'Brien Ltd.", "Stavby Brno a.s.", "Pekárna Šťastný"};
const QStringList places{"Brno", "Praha", "Ostrava", "Plzeň", "Olomouc", "Liberec", "Zlín", "Jihlava"};

// The columns of the file, in its order, and the fields they fill.
const QList<QPair<QString, int>> mapping{
    {"devicename", 0}, {"devicetype", 1}, {"invnumber", 2},  {"serialnumber", 3}, {"owner", 4},
    {"location", 5},   {"workroom", 6},   {"nextdate", 7},   {"evidencedate", 8},  {"warrantydate", 9},
    {"category", 10},  {"tariff", 11},    {"price", 12},     {"note", 13},         {"intervaldays", 14}};

void generate(const QString &path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QRandomGenerator random(42);
    const QDate today(2026, 12, 1);
    const auto pick = [&](const QStringList &list) { return list.at(int(random.bounded(quint32(list.size())))); };
    const auto date = [&] { return today.addDays(int(random.bounded(1460u)) - 730).toString(QStringLiteral("dd.MM.yyyy")); };
    QByteArray chunk;
    for (int i = 0; i < count; ++i) {
        const QStringList fields{pick(names), QStringLiteral("typ %1").arg(i % 17), QStringLiteral("INV-%1").arg(i),
                                 QStringLiteral("SN%1").arg(1000000 + i), pick(owners), pick(places),
                                 QStringLiteral("dílna"), date(), date(), date(), QStringLiteral("nářadí"),
                                 QStringLiteral("%1,50").arg(i % 900), QStringLiteral("%1.25").arg(i % 50000),
                                 QStringLiteral("poznámka k zařízení %1").arg(i), QString::number(365)};
        chunk += fields.join(u';').toUtf8() + "\n";
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
}

Times importWithKx(Database &db, const QString &path, int count)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu = cpuSeconds(RUSAGE_SELF);
    CsvText csv;
    if (!csv.load(path, nullptr, nullptr))
        qFatal("cannot read %s", qPrintable(path));
    ImportStore::Request request;
    request.target = ImportTarget::Devices;
    for (const auto &[field, column] : mapping)
        request.mapping.insert(field, column);
    request.fileName = path;
    request.now = DayScale::wallClock(QDateTime::currentDateTime());
    request.locale = QLocale(QLocale::Czech, QLocale::CzechRepublic);
    if (const int batch = qEnvironmentVariableIntValue("KX_BENCH_BATCH"))
        request.batchSize = batch;
    // KX_BENCH_DRIVER=1: every line through the driver's insert, as before the engines' loaders.
    request.driverOnly = qEnvironmentVariableIntValue("KX_BENCH_DRIVER") != 0;
    const ImportStore::Outcome outcome = ImportStore::of(db).import(csv, request);
    const Times times{clock.nsecsElapsed() / 1e9, cpuSeconds(RUSAGE_SELF) - cpu};
    SqlQuery q(db);
    q.setSql(QStringLiteral("select count(*) from devices"));
    q.open();
    if (outcome.failed() || q.value(0).toInt() != count)
        qFatal("kx imported %d of %d: %s", q.value(0).toInt(), count, qPrintable(outcome.errorText));
    return times;
}

Times timed(const QString &program, const QStringList &arguments)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu = cpuSeconds(RUSAGE_CHILDREN);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, arguments);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("%s failed", qPrintable(program));
    return {clock.nsecsElapsed() / 1e9, cpuSeconds(RUSAGE_CHILDREN) - cpu};
}

QString scratchColumns()
{
    QStringList columns;
    for (int i = 0; i < mapping.size(); ++i)
        columns << QStringLiteral("c%1 text").arg(i);
    return columns.join(u',');
}

// The scratch table shaped like the devices table for the file's columns: the same column
// types, and the index on the next service date.
QString deviceShapedScratch()
{
    QStringList columns;
    QString indexed;
    for (int i = 0; i < mapping.size(); ++i) {
        const QString &field = mapping.at(i).first;
        const auto kind = ImportTargets::kindOf(ImportTarget::Devices, field);
        const char *type = !kind ? "text"
            : *kind == ImportTargets::Kind::Date ? "datetime"
            : *kind == ImportTargets::Kind::Number ? "float"
            : *kind == ImportTargets::Kind::Integer ? "integer" : "nvarchar(255)";
        columns << QStringLiteral("c%1 %2").arg(i).arg(QLatin1String(type));
        if (field == QLatin1String("nextdate"))
            indexed = QStringLiteral("c%1").arg(i);
    }
    return QStringLiteral("create table scratch(%1); create index scratch_nextdate on scratch(%2)")
        .arg(columns.join(u','), indexed);
}

// Processor time counts both the loading process and, on PostgreSQL, the server.
void report(const char *engine, Times kx, const char *tool, Times theirs)
{
    const double kxCpu = kx.cpu + kx.server;
    const double theirCpu = theirs.cpu + theirs.server;
    std::printf("| %-10s | %-16s | %6.2f s | %6.2f s | %6.2f s | %6.2f s | %4.1f× | %4.1f× |\n", engine, tool, kx.wall,
                theirs.wall, kxCpu, theirCpu, kxCpu / theirCpu, kx.wall / theirs.wall);
    std::fflush(stdout);
}

void benchSqlite(const QString &path, int count)
{
    EngineCase c(QStringLiteral("sqlite"));
    const Times kx = importWithKx(c.db, path, count);
    const QString scratch = c.home.path(QStringLiteral("scratch.sqlite"));
    const Times theirs = timed(QStringLiteral("sqlite3"),
                                {scratch, QStringLiteral("create table scratch(%1)").arg(scratchColumns()),
                                 QStringLiteral(".mode csv"), QStringLiteral(".separator ;"),
                                 QStringLiteral(".import %1 scratch").arg(path)});
    report("SQLite", kx, "sqlite3 .import", theirs);
    // The same into a table of the devices table's shape, its index included.
    const QString shaped = c.home.path(QStringLiteral("shaped.sqlite"));
    const Times intoShaped = timed(QStringLiteral("sqlite3"),
                                   {shaped, deviceShapedScratch(), QStringLiteral(".mode csv"),
                                    QStringLiteral(".separator ;"), QStringLiteral(".import %1 scratch").arg(path)});
    report("SQLite", kx, ".import, indexed", intoShaped);
}

// The import's cost of keeping the search index current: pairs of imports into an empty
// database, one without the index and one with it, in turns so both see the same load.
void benchSearchIndex(const QString &path, int count, int runs)
{
    std::printf("| pair | without index wall | cpu | with index wall | cpu | cpu ratio | wall ratio |\n");
    for (int run = 1; run <= runs; ++run) {
        Times plain;
        {
            EngineCase c(QStringLiteral("sqlite"));
            plain = importWithKx(c.db, path, count);
        }
        Times indexed;
        {
            EngineCase c(QStringLiteral("sqlite"));
            if (DeviceSearchIndex::of(c.db).ensure() != DeviceSearchIndex::Outcome::Built)
                qFatal("no search index");
            indexed = importWithKx(c.db, path, count);
            if (!DeviceSearchIndex::of(c.db).usable())
                qFatal("the index is no longer current after the import");
            // The index holds every imported row.
            SqlQuery q(c.db);
            q.setSql(QStringLiteral("select count(*) from devices_search where devices_search match '\"INV-\"'"));
            q.open();
            if (q.value(0).toInt() != count)
                qFatal("the index holds %d of %d rows", q.value(0).toInt(), count);
        }
        std::printf("| %d | %6.2f s | %6.2f s | %6.2f s | %6.2f s | %4.2f× | %4.2f× |\n", run, plain.wall, plain.cpu,
                    indexed.wall, indexed.cpu, indexed.cpu / plain.cpu, indexed.wall / plain.wall);
        std::fflush(stdout);
    }
}

void benchPostgres(const QString &path, int count)
{
    QString error;
    if (!EngineFixture::startServer(&error))
        qFatal("%s", qPrintable(error));
    EngineCase c(QStringLiteral("postgresql"));
    double serverBefore = serverCpuSeconds(c.db);
    Times kx = importWithKx(c.db, path, count);
    kx.server = serverCpuSeconds(c.db) - serverBefore;
    c.db.execute(QStringLiteral("create table scratch(%1)").arg(scratchColumns()));
    // The file's numbers and dates are not in the server's own forms: the shaped table keeps
    // text columns and adds the index on the next service date.
    c.db.execute(QStringLiteral("create table indexed(%1)").arg(scratchColumns()));
    c.db.execute(QStringLiteral("create index indexed_nextdate on indexed(c%1)")
                     .arg(std::find_if(mapping.begin(), mapping.end(),
                                       [](const auto &m) { return m.first == QLatin1String("nextdate"); })
                              ->second));
    QString psql = QStandardPaths::findExecutable(QStringLiteral("psql"));
    if (psql.isEmpty())
        psql = QStandardPaths::findExecutable(QStringLiteral("psql"), {QStringLiteral("/usr/lib/postgresql/15/bin")});
    const PgServer &server = EngineFixture::server();
    const auto copyInto = [&](const QString &table) {
        const double before = serverCpuSeconds(c.db);
        Times theirs = timed(psql, {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                    QString::number(server.port()), QStringLiteral("-U"), server.user(),
                                    QStringLiteral("-d"), c.db.currentDatabase(), QStringLiteral("-c"),
                                    QStringLiteral("\\copy %1 from '%2' with (format csv, delimiter ';')")
                                        .arg(table, path)});
        QThread::msleep(300); // psql's server process ends after psql and is reaped then
        theirs.server = serverCpuSeconds(c.db) - before;
        return theirs;
    };
    report("PostgreSQL", kx, "psql \\copy", copyInto(QStringLiteral("scratch")));
    report("PostgreSQL", kx, "\\copy, indexed", copyInto(QStringLiteral("indexed")));
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_import FILE COUNT [sqlite|postgresql]\n");
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int count = QString::fromLocal8Bit(argv[2]).toInt();
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    if (!QFile::exists(path))
        generate(path, count);
    if (only == QLatin1String("index")) {
        benchSearchIndex(path, count, argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 3);
        return 0;
    }
    std::printf("| engine     | against          | kx wall  | its wall | kx cpu   | its cpu  | cpu ratio | wall ratio |\n");
    if (only.isEmpty() || only == QLatin1String("sqlite"))
        benchSqlite(path, count);
    if (only.isEmpty() || only == QLatin1String("postgresql"))
        benchPostgres(path, count);
    return 0;
}
