/*
 * Keeps a per-name count of consecutive failed logins in the loginthrottle table, together with
 * the moment the next try is allowed, and also writes and reads the login log. Names go through
 * key() before every lookup, so all three throttle methods address the same row. recordFailure
 * reads the count, adds one, gets the wait from waitAfter, and writes the count and the end of the
 * wait in one transaction. remainingWait compares that end with now(), and recordSuccess deletes
 * the row. Moments are stored as milliseconds since the epoch, taken from the injected clock or
 * from the UTC system clock.
 */
#include "users/loginthrottle.h"

#include "db/database.h"
#include "db/dialect.h"
#include "db/sqlquery.h"

#include <QSysInfo>

namespace {
// waitAfter(2) returns 0 and waitAfter(3) already returns 1000 ms.
constexpr int freeFailures = 3;
constexpr qint64 longestWait = 30'000;
constexpr int nameLength = 255; // the width of the name columns
} // namespace

LoginThrottle::LoginThrottle(Database &db, Clock clock) : m_db(db), m_clock(std::move(clock)) {}

QDateTime LoginThrottle::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QString LoginThrottle::key(const QString &name)
{
    // ' Admin ' and 'admin' map to the same row, and the cut keeps the key within what the column
    // holds.
    return name.trimmed().toLower().left(nameLength);
}

qint64 LoginThrottle::waitAfter(int failures)
{
    if (failures < freeFailures)
        return 0;
    // Worked: 3 failures give 0 doublings and 1000 ms, 6 give 3 and 8000 ms, 7 give 4 and 16000
    // ms.
    const int doublings = failures - freeFailures;
    // Returning here keeps the shift below five bits, so a long run of failures never shifts 1000
    // past the width of qint64. Eight or more failures get the 30000 ms cap.
    if (doublings >= 5) // 32 s and more
        return longestWait;
    // For doublings 0 to 4 the shift gives at most 16000, which is below the cap.
    return qMin(longestWait, qint64(1000) << doublings);
}

qint64 LoginThrottle::remainingWait(const QString &name)
{
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("select waituntil from loginthrottle where username=:pname"));
    q.bindText(QStringLiteral("pname"), key(name));
    q.open();
    // A name with no row has not failed since its last success, or ever.
    if (q.eof())
        return 0;
    const qint64 until = q.value(QStringLiteral("waituntil")).toLongLong();
    // Example: a waituntil 1000 ms ahead gives left 1000. A moment already past gives a negative
    // value, which is clamped to 0.
    const qint64 left = until - now().toMSecsSinceEpoch();
    // A clock put back (or another machine's clock) never makes a name wait past the cap.
    return qBound(qint64(0), left, longestWait);
}

qint64 LoginThrottle::recordFailure(const QString &name)
{
    const QString k = key(name);
    // The read of the count and the write of the new count happen inside one transaction, with the
    // table lock taken before the read.
    Transaction transaction(m_db);
    m_db.dialect().lockAgainstInserts(m_db, QStringLiteral("loginthrottle"));
    SqlQuery read(m_db);
    read.setSql(QStringLiteral("select failures from loginthrottle where username=:pname"));
    read.bindText(QStringLiteral("pname"), k);
    read.open();
    const bool known = !read.eof();
    // An unknown name starts at 0, so its first failure writes 1 and takes the insert branch
    // below.
    const int failures = (known ? read.value(QStringLiteral("failures")).toInt() : 0) + 1;
    read.close();
    const qint64 wait = waitAfter(failures);
    SqlQuery write(m_db);
    write.setSql(known ? QStringLiteral("update loginthrottle set failures=:pfailures,waituntil=:puntil where username=:pname")
                       : QStringLiteral("insert into loginthrottle(username,failures,waituntil) values (:pname,:pfailures,:puntil)"));
    write.bindText(QStringLiteral("pname"), k);
    write.bindInt(QStringLiteral("pfailures"), failures);
    // The row stores the absolute end of the wait, so remainingWait needs only now(). For a wait
    // of 0 this is the moment of the failure itself.
    write.bindInt64(QStringLiteral("puntil"), now().toMSecsSinceEpoch() + wait);
    write.execute();
    transaction.commit();
    return wait;
}

void LoginThrottle::recordSuccess(const QString &name)
{
    SqlQuery q(m_db);
    // Deleting the row clears both the count and any wait. A name without a row is left as it is.
    q.setSql(QStringLiteral("delete from loginthrottle where username=:pname"));
    q.bindText(QStringLiteral("pname"), key(name));
    q.execute();
}

namespace LoginLog {

QString installationName(const QString &homeFolder)
{
    // The whole string is cut, so a long home folder loses its tail while the host name stays.
    return (QSysInfo::machineHostName() + QStringLiteral(": ") + homeFolder).left(nameLength);
}

void write(Database &db, const QString &name, bool succeeded, const QString &installation, const QDateTime &when)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("insert into loginlog(username,loggedat,installation,succeeded) "
                            "values (:pname,:pwhen,:pinstallation,:psucceeded)"));
    // Both texts are cut to the column width before binding, and succeeded is stored as 1 or 0.
    q.bindText(QStringLiteral("pname"), name.left(nameLength));
    q.bindDateTime(QStringLiteral("pwhen"), when);
    q.bindText(QStringLiteral("pinstallation"), installation.left(nameLength));
    q.bindInt(QStringLiteral("psucceeded"), succeeded ? 1 : 0);
    q.execute();
}

QList<Entry> recent(Database &db, int count)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("select username,loggedat,installation,succeeded from loginlog order by id desc"));
    q.setForwardOnly(true); // only the first rows are read
    q.open();
    QList<Entry> entries;
    // Stops after `count` entries or at the end of the result. A count of 0 or less returns an
    // empty list.
    for (bool ok = !q.eof(); ok && entries.size() < count; ok = q.next())
        entries.append({q.text(QStringLiteral("username")), q.value(QStringLiteral("loggedat")).toDateTime(),
                        q.text(QStringLiteral("installation")), q.value(QStringLiteral("succeeded")).toInt() != 0});
    return entries;
}

} // namespace LoginLog
