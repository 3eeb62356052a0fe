#pragma once

#include "reports/reportrequest.h"

#include <QString>
#include <QStringList>

class Database;
class SqlQuery;

// The statements that feed the report datasets, every value bound, and the owner's e-mail for
// the preview. Reads only.
class ReportFeed
{
public:
    explicit ReportFeed(Database &db) : m_db(db) {}

    // The device list's own statement (a filter), run as it stands.
    static DatasetSource deviceList(const QString &listStatement);
    // One device; number 0 gives no row.
    static DatasetSource oneDevice(qint64 deviceNumber);
    // The device's service history, newest first; number 0 gives no row.
    static DatasetSource deviceHistory(qint64 deviceNumber);
    // One contact; id 0 (no owner) gives no row.
    static DatasetSource oneContact(qint64 contactId);
    static DatasetSource allContacts();

    // Opens `source` on `query` (parameters bound as whole numbers or texts). Throws DbError.
    static void open(SqlQuery &query, const DatasetSource &source);
    // Opens each of the sources once and closes it again: throws DbError when one fails.
    void check(const QList<DatasetSource> &sources);

    // The field names of a dataset's statement (read without fetching its rows). Throws DbError.
    QStringList fieldsOf(const DatasetSource &source);

    // The contact's e-mail when it holds an "@", else empty (also for no such contact).
    QString emailOf(qint64 contactId);
    // The contact's firm; empty for no such contact.
    QString firmOf(qint64 contactId);
    // The owner of a device: its contact's number, 0 for none or no such device.
    qint64 ownerOf(qint64 deviceNumber);

private:
    Database &m_db;
};
