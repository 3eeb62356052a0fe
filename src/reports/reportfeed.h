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
    // The device's service plans: name, calendar interval (`everycount` and `everyunit` d/w/m/y,
    // empty without one), meter interval (`everyunits`, `metername`, `unit`), lead days, last
    // done and reading, next due date and `projected` ("*" when the date is a meter's estimate),
    // `flagged` ("!" when the last service left a failed item). Number 0 gives no row.
    static DatasetSource devicePlans(qint64 deviceNumber);
    // The readings of the device's meters, each meter's newest first.
    static DatasetSource deviceReadings(qint64 deviceNumber);
    // The device's most recent service recorded for its plans: its history record (the note
    // names the plans done) with `reading`, the meter reading taken. No row when none was recorded.
    static DatasetSource lastPlanService(qint64 deviceNumber);
    // The checklist results of that service (`donedate`), by plan and item: `outcome` as stored
    // (pass, fail, value, note), `mark` ✓ for a passed check and ✗ for a failed item,
    // `numbervalue` and `textvalue` as found.
    static DatasetSource lastChecklist(qint64 deviceNumber);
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
