/*
 * Runs a private PostgreSQL server for the tests. start() finds the server binaries, makes a
 * temporary folder, runs initdb into its data subfolder and then runs pg_ctl start on a loopback
 * port, trying a new port up to five times. The destructor stops the server in immediate mode, but
 * only if it is running. Every command goes through run(), which wraps it in runuser as the
 * postgres user when the process is root and keeps the failure text in m_error. connectionString()
 * and dropDatabase() depend on the port and user that start() chose.
 */
#include "support/pgserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <unistd.h>

namespace {
QString findBinFolder()
{
    const QString fromEnv = qEnvironmentVariable("KX_PG_BIN");
    if (!fromEnv.isEmpty())
        return fromEnv;
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Version folders are sorted by their number, highest first, so with 14 and 16 installed the
    // binaries of 16 are taken; a folder name that is not a number counts as 0.
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : versions) {
        const QString bin = lib.filePath(v + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return {};
}

// Listening on port 0 makes the system assign a free port, which is read back. The probe closes
// when it goes out of scope, so another process can take the port before pg_ctl does; start()
// retries for that reason. Returns 0 when listening fails.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}
} // namespace

PgServer::PgServer() = default;

PgServer::~PgServer()
{
    if (m_running)
        run({binary(QStringLiteral("pg_ctl")), QStringLiteral("-D"), m_dir->path() + QStringLiteral("/data"),
             QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
}

QString PgServer::binary(const QString &name) const
{
    return m_binFolder + u'/' + name;
}

bool PgServer::run(const QStringList &command, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList full = command;
    // The error texts below name the command without this runuser prefix.
    if (m_asPostgres)
        full = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")} + full;
    p.start(full.takeFirst(), full);
    if (!p.waitForFinished(120000)) {
        m_error = QStringLiteral("%1 did not finish").arg(command.first());
        return false;
    }
    // Standard output and standard error are merged, so on failure m_error carries the program's
    // own messages.
    const QString text = QString::fromLocal8Bit(p.readAll());
    if (output)
        *output = text;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = command.join(u' ') + QStringLiteral(" failed: ") + text;
        return false;
    }
    return true;
}

bool PgServer::start()
{
    m_binFolder = findBinFolder();
    if (m_binFolder.isEmpty()) {
        m_error = QStringLiteral("PostgreSQL server binaries not found (install postgresql or set KX_PG_BIN)");
        return false;
    }
    m_asPostgres = geteuid() == 0;
    m_user = m_asPostgres ? QStringLiteral("postgres") : qEnvironmentVariable("USER", QStringLiteral("postgres"));
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kx-pg-XXXXXX"));
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    if (m_asPostgres && !run({QStringLiteral("chown"), QStringLiteral("postgres:postgres"), m_dir->path()})) {
        // chown itself must run as root: undo the runuser wrapping for this one call.
        m_asPostgres = false;
        const bool ok = run({QStringLiteral("chown"), QStringLiteral("postgres:postgres"), m_dir->path()});
        // m_asPostgres is restored so that initdb and pg_ctl still run as the postgres user.
        m_asPostgres = true;
        if (!ok)
            return false;
    }
    const QString data = m_dir->path() + QStringLiteral("/data");
    // Trust authentication lets later connections in without a password; the encoding and locale
    // are fixed so the tests do not depend on the host's settings.
    if (!run({binary(QStringLiteral("initdb")), QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
              QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"), QStringLiteral("-D"), data}))
        return false;
    // Each attempt probes a fresh port. With -w, pg_ctl waits until the server is up, so a port
    // taken in the meantime shows up as a failed run. The -k option puts the Unix socket in the
    // temporary folder. Turning fsync, synchronous commit and full-page writes off gives up
    // durability for speed.
    for (int attempt = 0; attempt < 5 && !m_running; ++attempt) {
        m_port = freePort();
        const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                               "-c synchronous_commit=off -c full_page_writes=off")
                                    .arg(m_port)
                                    .arg(m_dir->path());
        m_running = run({binary(QStringLiteral("pg_ctl")), QStringLiteral("-D"), data, QStringLiteral("-o"), options,
                         QStringLiteral("-l"), m_dir->path() + QStringLiteral("/log"), QStringLiteral("-w"),
                         QStringLiteral("start")});
    }
    return m_running;
}

QString PgServer::connectionString(const QString &database) const
{
    QString s = QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=%1;User ID=%2").arg(m_port).arg(m_user);
    if (!database.isEmpty())
        s += QStringLiteral(";Initial Catalog=") + database;
    return s;
}

bool PgServer::dropDatabase(const QString &name)
{
    QString quoted = name;
    // Doubling the double quotes keeps the name a single quoted identifier: a"b becomes "a""b".
    // ON_ERROR_STOP=1 makes psql exit nonzero when the statement fails, so run() reports the
    // failure.
    quoted.replace(u'"', QStringLiteral("\"\""));
    return run({binary(QStringLiteral("psql")), QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                QString::number(m_port), QStringLiteral("-U"), m_user, QStringLiteral("-d"), QStringLiteral("postgres"),
                QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"),
                QStringLiteral("drop database if exists \"%1\" with (force)").arg(quoted)});
}
