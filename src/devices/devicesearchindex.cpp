#include "devices/devicesearchindex.h"

#include "db/database.h"
#include "db/dialect.h"
#include "devices/devicestore.h"

namespace {
const QString table = QStringLiteral("devices");
const QString key = QStringLiteral("devicenumber");
} // namespace

DeviceSearchIndex::DeviceSearchIndex(Database &db, QObject *parent) : QObject(parent), m_db(db) {}

DeviceSearchIndex &DeviceSearchIndex::of(Database &db)
{
    return db.single<DeviceSearchIndex>();
}

DeviceSearchIndex::Outcome DeviceSearchIndex::ensure(const SearchIndex::Progress &progress, QString *why)
{
    const SearchIndex *index = m_db.dialect().searchIndex();
    if (!index)
        return Outcome::Unavailable;
    if (index->state(m_db, table, DeviceStore::of(m_db).fieldNames()) == SearchIndex::State::Current)
        return Outcome::Current;
    return build(progress, why);
}

DeviceSearchIndex::Outcome DeviceSearchIndex::rebuild(const SearchIndex::Progress &progress, QString *why)
{
    if (!m_db.dialect().searchIndex())
        return Outcome::Unavailable;
    return build(progress, why);
}

DeviceSearchIndex::Outcome DeviceSearchIndex::build(const SearchIndex::Progress &progress, QString *why)
{
    const SearchIndex *index = m_db.dialect().searchIndex();
    bool stopped = false;
    const auto watched = [&](qint64 done, qint64 total) {
        stopped = progress && !progress(done, total);
        return !stopped;
    };
    if (index->build(m_db, table, key, DeviceStore::of(m_db).fieldNames(), watched, why))
        return Outcome::Built;
    return stopped ? Outcome::Cancelled : Outcome::Unavailable;
}

void DeviceSearchIndex::drop()
{
    if (const SearchIndex *index = m_db.dialect().searchIndex())
        index->drop(m_db, table);
}

const SearchIndex *DeviceSearchIndex::usable()
{
    const SearchIndex *index = m_db.dialect().searchIndex();
    if (!index || index->state(m_db, table, DeviceStore::of(m_db).fieldNames()) != SearchIndex::State::Current)
        return nullptr;
    return index;
}
