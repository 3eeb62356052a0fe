#pragma once

#include "reports/folderarchive.h"
#include "reports/foldermirror.h"

#include <QString>

class AppHome;
class Database;

// Keeps the settings folder as "setup.zip" and the reports folder as "reports.zip" in the
// table `files`. Archives are built and read in a private temporary folder, never in the
// shared one, and only what was just read from the database is unpacked.
class DatabaseFolderMirror : public FolderMirror
{
public:
    DatabaseFolderMirror(Database &db, const AppHome &home);

    void restoreSettingsFolder() override;
    void restoreReportsFolder() override;
    void storeSettingsFolder() override;
    void storeReportsFolder() override;

    // Unpacking stops when an archive holds more than this.
    void setUnpackLimit(qint64 bytes) { m_unpackLimit = bytes; }

    // Unpacks the stored archive `fileName` into `folder`; nothing happens without the table
    // or without a stored archive.
    void restore(const QString &fileName, const QString &folder);
    // Packs `folder` and stores it as `fileName`; nothing is stored for a missing or empty
    // folder, nor when the table is missing.
    void store(const QString &fileName, const QString &pathTo, const QString &folder);

private:
    Database &m_db;
    const AppHome &m_home;
    qint64 m_unpackLimit = FolderArchive::defaultUnpackLimit;
};
