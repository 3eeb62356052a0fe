#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A throwaway PostgreSQL server on loopback for the database tests: initdb into a temporary
// folder, pg_ctl start on a free port, stopped and removed again by the destructor. As root
// it runs as the postgres system user, as PostgreSQL requires.
class PgServer
{
public:
    PgServer();
    ~PgServer();
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;

    // Starts the server; false with error() set when it cannot.
    bool start();
    QString error() const { return m_error; }

    int port() const { return m_port; }
    QString user() const { return m_user; }
    // A connection string for the program, optionally naming a database.
    QString connectionString(const QString &database = {}) const;
    // Drops a database (and whoever is connected to it) so the next test starts empty.
    bool dropDatabase(const QString &name);

private:
    bool run(const QStringList &command, QString *output = nullptr);
    QString binary(const QString &name) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_binFolder;
    QString m_user;
    QString m_error;
    int m_port = 0;
    bool m_asPostgres = false;
    bool m_running = false;
};
