#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class Database;

// What tells this installation that another one changed the data, and the others that this
// one did. On PostgreSQL every change a store announces sends a notification on the channel
// `kx_changes` with the table it concerns; it is delivered when the transaction commits (and
// never when it rolls back). On SQLite the other connections' commits show in
// `PRAGMA data_version`, which is read on a timer while nothing of ours is running.
// Reports of other installations' changes are gathered for a moment and handed on at most
// once a second, so a long import elsewhere does not keep the lists re-reading.
class ChangeFeed : public QObject
{
    Q_OBJECT
public:
    // The topics, by the table a change concerns.
    static inline const QString devices = QStringLiteral("devices");
    static inline const QString contacts = QStringLiteral("contacts");
    static inline const QString attachments = QStringLiteral("attachments");

    ChangeFeed(Database &db, QObject *parent = nullptr);
    static ChangeFeed &of(Database &db);

    // Tells the other installations of a change of ours to `topic`, inside the transaction
    // that makes it or after it. Never fails the change itself.
    void publish(const QString &topic);

    // Begins to listen to the other installations (the windows do; a headless command only
    // publishes). Follows the connection into another database.
    void start();
    bool isStarted() const { return m_started; }
    // How often the embedded engine is asked; a few seconds by default.
    void setPollInterval(int milliseconds);
    // Asks the embedded engine now instead of waiting for the timer (tests).
    void pollNow();

signals:
    // Another installation committed changes to these topics (empty: it cannot tell which).
    void changedElsewhere(const QStringList &topics);

private:
    void subscribe();
    void arrived(const QString &topic);
    void hand();
    qint64 dataVersion();

    Database &m_db;
    bool m_started = false;
    QTimer m_poll;
    QTimer m_gather;
    qint64 m_version = -1;
    QSet<QString> m_topics;
    bool m_anyTopic = false;
};
