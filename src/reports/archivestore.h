#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class Database;

// The folder archives kept in the table `files`, one row per archive name.
class ArchiveStore
{
public:
    explicit ArchiveStore(Database &db) : m_db(db) {}

    // Whether the table exists in the current database.
    bool hasTable() const;
    // The stored archive, or nothing when there is no row of that name.
    std::optional<QByteArray> read(const QString &fileName) const;
    // Replaces the row of `fileName` with the archive in one transaction, so a failure
    // keeps the archive stored before.
    void replace(const QString &fileName, const QString &pathTo, const QByteArray &data);
    // Removes the stored archive `fileName` (one that cannot be unpacked); false when there
    // was none.
    bool remove(const QString &fileName);

private:
    Database &m_db;
};
