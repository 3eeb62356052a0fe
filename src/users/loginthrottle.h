#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class Database;

// Slows down guessing at a name's password: the first three failures in a row cost nothing,
// then each further try waits longer (1 s, 2 s, 4 s ... at most 30 s). The count lives in the
// table loginthrottle, so neither a restart nor another installation on the same database
// resets it; a successful login does. Names count without regard to case, as the servers'
// collations compare them. Failing statements throw DbError.
class LoginThrottle
{
public:
    using Clock = std::function<QDateTime()>;

    // `clock` gives the current moment; the system clock when empty.
    explicit LoginThrottle(Database &db, Clock clock = {});

    // Milliseconds the name must still wait before its next try; 0 when it may try now.
    qint64 remainingWait(const QString &name);
    // Counts a failure and returns the wait it starts (0 for the first three).
    qint64 recordFailure(const QString &name);
    // A valid login: the name starts afresh.
    void recordSuccess(const QString &name);

    // The wait after `failures` failures in a row, in milliseconds.
    static qint64 waitAfter(int failures);

private:
    QDateTime now() const;
    static QString key(const QString &name);

    Database &m_db;
    Clock m_clock;
};

// Every login attempt in the table loginlog, for administrators to read.
namespace LoginLog {

struct Entry
{
    QString username;
    QDateTime loggedAt;
    QString installation;
    bool succeeded = false;
};

// The installation as the log names it: the machine and the program home.
QString installationName(const QString &homeFolder);

void write(Database &db, const QString &name, bool succeeded, const QString &installation, const QDateTime &when);
// The newest `count` entries, newest first.
QList<Entry> recent(Database &db, int count);

} // namespace LoginLog
