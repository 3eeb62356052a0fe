#pragma once

#include "db/searchindex.h"

#include <QObject>
#include <QString>

class Database;

// The search index of the devices table on one connection: built at upgrade when missing or
// no longer covering every column, rebuilt by compaction, dropped on request, and handed to
// the search only while it is current, so a search never depends on an index that is not
// there (the search then reads every row, as without one).
class DeviceSearchIndex : public QObject
{
    Q_OBJECT
public:
    explicit DeviceSearchIndex(Database &db, QObject *parent = nullptr);
    static DeviceSearchIndex &of(Database &db);

    enum class Outcome {
        Current,     // it was there and current: nothing done
        Built,       // built now
        Unavailable, // the engine cannot have it here (`why` says why); the search scans
        Cancelled,   // stopped through the progress: nothing kept
    };
    // Builds the index when it is missing or stale. DbError on a failure of the build itself.
    Outcome ensure(JobProgress *progress = nullptr, QString *why = nullptr);
    // Builds it anew whatever its state (after compaction).
    Outcome rebuild(JobProgress *progress = nullptr, QString *why = nullptr);
    // Removes it; the search reads every row from then on, until the next upgrade builds it.
    void drop();

    // The index when the engine has one and it covers the table as it is now; null otherwise.
    const SearchIndex *usable();

private:
    Outcome build(JobProgress *progress, QString *why);

    Database &m_db;
};
