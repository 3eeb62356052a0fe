#include "db/changefeed.h"

#include "db/database.h"
#include "db/dberror.h"
#include "db/sqlquery.h"

#include <QSqlDriver>

namespace {
const QString channel = QStringLiteral("kx_changes");
constexpr int defaultPollMs = 2000;
constexpr int gatherMs = 1000;
} // namespace

ChangeFeed::ChangeFeed(Database &db, QObject *parent) : QObject(parent), m_db(db)
{
    m_poll.setInterval(defaultPollMs);
    connect(&m_poll, &QTimer::timeout, this, &ChangeFeed::pollNow);
    m_gather.setSingleShot(true);
    m_gather.setInterval(gatherMs);
    connect(&m_gather, &QTimer::timeout, this, &ChangeFeed::hand);
    connect(&m_db, &Database::databaseSwitched, this, [this] {
        // The stored version belonged to the old database; -1 makes the next poll record the new
        // one without reporting a change.
        m_version = -1;
        if (m_started)
            subscribe();
    });
}

ChangeFeed &ChangeFeed::of(Database &db)
{
    return db.single<ChangeFeed>();
}

void ChangeFeed::publish(const QString &topic)
{
    if (!m_db.isOpen() || m_db.engine() != ConnectionString::Engine::PostgreSQL)
        return;
    try {
        SqlQuery q(m_db);
        q.setSql(QStringLiteral("select pg_notify(:pchannel, :ptopic)"));
        q.bindText(QStringLiteral("pchannel"), channel);
        q.bindText(QStringLiteral("ptopic"), topic);
        q.open();
    } catch (const DbError &) {
        // The others miss one refresh; their saves still check what they overwrite.
    }
}

void ChangeFeed::start()
{
    m_started = true;
    // What others commit from now on counts: the embedded engine's version is taken at once.
    pollNow();
    m_poll.start();
}

void ChangeFeed::setPollInterval(int milliseconds)
{
    m_poll.setInterval(milliseconds);
}

void ChangeFeed::subscribe()
{
    if (!m_db.isOpen() || m_db.engine() != ConnectionString::Engine::PostgreSQL)
        return;
    QSqlDriver *driver = m_db.connection().driver();
    if (!driver || driver->subscribedToNotifications().contains(channel))
        return;
    // A connection opened again (another database, a reconnect) has a driver of its own, not
    // yet listening; one that listens is connected already.
    connect(driver, &QSqlDriver::notification, this,
            [this](const QString &name, QSqlDriver::NotificationSource source, const QVariant &payload) {
                // Notifications this connection sent itself are dropped, so our own saves never
                // trigger a refresh here.
                if (name == channel && source != QSqlDriver::SelfSource)
                    arrived(payload.toString());
            });
    driver->subscribeToNotification(channel);
}

void ChangeFeed::pollNow()
{
    // Skipped while a transaction of ours is open; the next timer tick reads again.
    if (!m_db.isOpen() || m_db.inTransaction())
        return;
    if (m_db.engine() == ConnectionString::Engine::PostgreSQL) {
        subscribe();
        return;
    }
    if (m_db.engine() != ConnectionString::Engine::SQLite)
        return;
    const qint64 version = dataVersion();
    if (version < 0)
        return;
    // The first read after start or a switch only records the version: reads of 5 then 7 report a
    // change, 5 then 5 do not.
    const bool changed = m_version >= 0 && version != m_version;
    m_version = version;
    if (changed)
        arrived(QString());
}

qint64 ChangeFeed::dataVersion()
{
    try {
        SqlQuery q(m_db);
        q.setSql(QStringLiteral("pragma data_version"));
        q.open();
        // -1 stands for an unreadable version, which pollNow ignores without touching the stored
        // one.
        return q.eof() ? -1 : q.value(0).toLongLong();
    } catch (const DbError &) {
        return -1;
    }
}

void ChangeFeed::arrived(const QString &topic)
{
    if (topic.isEmpty())
        m_anyTopic = true;
    else
        m_topics.insert(topic);
    // Only the first report in a window starts the timer; later ones join the same hand-off a
    // second later.
    if (!m_gather.isActive())
        m_gather.start();
}

void ChangeFeed::hand()
{
    // A report without a topic wins: an empty list is sent, meaning any topic, and the collected
    // names are dropped.
    QStringList topics = m_anyTopic ? QStringList() : QStringList(m_topics.cbegin(), m_topics.cend());
    m_topics.clear();
    m_anyTopic = false;
    emit changedElsewhere(topics);
}
