#include "devices/devicestore.h"

#include "base/settingsmodel.h"
#include "db/database.h"
#include "db/datasetroutines.h"
#include "db/dayscale.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "db/maintenance.h"
#include "db/sqlquery.h"
#include "devices/devicecarddates.h"
#include "devices/liststatement.h"
#include "devices/servicehistorystore.h"

namespace {
const char *const updateLines[] = {
    "update devices set active=:pactive,devicename=:pdevicename,devicetype=:pdevicetype,invnumber=:pinvnumber,"
    "serialnumber=:pserialnumber,owner=:powner,ownerid=:pownerid, ",
    "operatorm=:poperatorm,technician=:ptechnician,location=:plocation,workroom=:pworkroom,accessory=:paccessory,"
    "evidencedate=:pevidencedate,saledate=:psaledate,setupdate=:psetupdate,",
    "warrantydate=:pwarrantydate,decommission=:pdecommission,nextdate=:pnextdate,category=:pcategory,"
    "intervaldays=:pintervaldays,tariff=:ptariff,internalnote=:pinternalnote,",
    "note=:pnote,price=:pprice,internallog=:pinternallog,surveydate=:psurveydate,revisiondate=:previsiondate,"
    "externallink=:pexternallink where devicenumber=:pdevicenumber",
};

const char *const dateColumns[] = {"evidencedate", "saledate", "setupdate", "nextdate", "warrantydate",
                                   "decommission", "surveydate", "revisiondate"};
} // namespace

DeviceStore::DeviceStore(Database &db, QObject *parent) : QObject(parent), m_db(db) {}

DeviceStore &DeviceStore::of(Database &db)
{
    return db.single<DeviceStore>();
}

bool DeviceStore::load(qint64 number, DeviceRecord &r)
{
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("select * from devices where devicenumber=:pdevicenumber"));
    q.bindInt64(QStringLiteral("pdevicenumber"), number);
    q.open();
    if (q.eof())
        return false;
    auto text = [&](const char *column) { return q.value(QString::fromLatin1(column)).toString(); };
    r.number = QString::number(q.value(QStringLiteral("devicenumber")).toLongLong());
    r.ownerLink = DeviceCard::ownerLinkCaption(q.value(QStringLiteral("ownerid")).toLongLong());
    r.active = q.value(QStringLiteral("active")).toBool();
    r.devicename = text("devicename");
    r.devicetype = text("devicetype");
    r.invnumber = text("invnumber");
    r.serialnumber = text("serialnumber");
    r.owner = text("owner");
    r.operatorm = text("operatorm");
    r.technician = text("technician");
    r.location = text("location");
    r.workroom = text("workroom");
    r.accessory = text("accessory");
    r.category = text("category");
    r.internalnote = text("internalnote");
    r.note = text("note");
    r.internallog = text("internallog");
    r.externallink = text("externallink");
    for (int i = 0; i < DeviceRecord::DateCount; ++i) {
        const QDateTime stored = q.value(QString::fromLatin1(dateColumns[i])).toDateTime();
        r.storedDates[i] = stored;
        if (i < DeviceRecord::firstTabDates) {
            // The picker takes the stored day and keeps its own time; NULL reads as day 0.
            const QDate day = DayScale::hasDate(stored) ? stored.date() : DayScale::epoch();
            r.dates[i] = DeviceCardDates::withDate(r.dates[i], day);
        } else {
            r.dates[i] = DayScale::hasDate(stored) ? DayScale::wallClock(stored) : DayScale::placeholder();
        }
        r.loadedDates[i] = r.dates[i];
    }
    r.intervaldays = q.value(QStringLiteral("intervaldays")).toInt();
    r.tariff = q.value(QStringLiteral("tariff")).toDouble();
    r.price = q.value(QStringLiteral("price")).toDouble();
    return true;
}

QStringList DeviceStore::autocomplete(const DeviceCard::AutocompleteList &list, const SettingsModel &settings)
{
    if (!settings.boolValue(QStringLiteral("doplnovani"), QString::fromLatin1(list.sw)))
        return {};
    SqlQuery q(m_db);
    q.setSql(QString::fromLatin1(list.statement));
    q.open();
    if (list.column[0] != '\0')
        return CollectColumnValues(q, QString::fromLatin1(list.column));
    QStringList values;
    for (bool row = !q.eof(); row; row = q.next()) {
        const QString value = q.value(0).toString().trimmed();
        if (!value.isEmpty())
            values << value;
    }
    return values;
}

bool DeviceStore::hasAttachments(qint64 number)
{
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("select filename from devicesattachments where devicenumber=:pdevicenumber"));
    q.bindInt64(QStringLiteral("pdevicenumber"), number);
    q.open();
    return !q.eof();
}

void DeviceStore::save(const DeviceRecord &r, const QString &logLine, const QString &recordedBy)
{
    bool ok = false;
    const qint64 number = r.number.trimmed().toLongLong(&ok);
    if (!ok)
        throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(r.number),
                      QStringLiteral("EConvertError"));
    QString sql;
    for (const char *line : updateLines)
        sql += QString::fromLatin1(line) + u'\n';
    sql.chop(1);
    SqlQuery q(m_db);
    q.setSql(sql);
    q.bindBool(QStringLiteral("pactive"), r.active);
    const std::pair<const char *, const QString *> texts[] = {
        {"pdevicename", &r.devicename}, {"pdevicetype", &r.devicetype}, {"pinvnumber", &r.invnumber},
        {"pserialnumber", &r.serialnumber}, {"powner", &r.owner}, {"poperatorm", &r.operatorm},
        {"ptechnician", &r.technician}, {"plocation", &r.location}, {"pworkroom", &r.workroom},
        {"paccessory", &r.accessory}, {"pcategory", &r.category}, {"pinternalnote", &r.internalnote},
        {"pnote", &r.note}};
    for (const auto &[name, value] : texts)
        q.bindText(QString::fromLatin1(name), *value);
    q.bindInt(QStringLiteral("pownerid"), DeviceCard::ownerId(r.ownerLink));
    for (int i = 0; i < DeviceRecord::DateCount; ++i) {
        const QString name = u'p' + QString::fromLatin1(dateColumns[i]);
        const QDateTime value = DeviceCard::dateToSave(r, i);
        if (value.isValid())
            q.bindDateTime(name, value);
        else
            q.bindNull(name, SqlQuery::Kind::DateTime);
    }
    q.bindInt(QStringLiteral("pintervaldays"), r.intervaldays);
    q.bindDouble(QStringLiteral("ptariff"), r.tariff);
    q.bindDouble(QStringLiteral("pprice"), r.price);
    q.bindInt64(QStringLiteral("pdevicenumber"), number);
    q.bindText(QStringLiteral("pinternallog"), DeviceCard::logWithLine(r.internallog, logLine));
    q.bindText(QStringLiteral("pexternallink"), r.externallink.trimmed());
    // A save that moves the next service date on records the done service with the row.
    std::optional<Transaction> transaction;
    if (!m_db.inTransaction())
        transaction.emplace(m_db);
    const std::optional<Schedule> before = schedule(number);
    q.execute();
    const QDateTime after = r.dates[DeviceRecord::Next];
    if (before && ServiceHistoryStore::movesForward(before->nextdate, after))
        ServiceHistoryStore::of(m_db).add({0, number, QDateTime::currentDateTime(), r.technician, QString(), after, recordedBy});
    if (transaction)
        transaction->commit();
    emit devicesChanged({number});
}

std::optional<QString> DeviceStore::internalLog(qint64 number)
{
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("select internallog from devices where devicenumber=:pdevicenumber"));
    q.bindInt64(QStringLiteral("pdevicenumber"), number);
    q.open();
    if (q.eof())
        return std::nullopt;
    return q.text(QStringLiteral("internallog"));
}

qint64 DeviceStore::insertNew(const QDateTime &placeholder, const QString &logLine)
{
    SqlQuery q(m_db);
    q.setSql(QStringLiteral(
        "insert into devices(evidencedate,saledate,setupdate,warrantydate,decommission,nextdate,tariff,defaultdate,"
        "internallog,surveydate,revisiondate) values \n"
        "(:pevidencedate,:psaledate,:psetupdate,:pwarrantydate,:pdecommission,:pnextdate,:ptariff,:pdefaultdate,"
        ":pinternallog,:psurveydate,:previsiondate)"));
    for (const char *name : {"pevidencedate", "psaledate", "psetupdate", "pwarrantydate", "pdecommission",
                             "pnextdate", "pdefaultdate", "psurveydate", "previsiondate"})
        q.bindDateTime(QString::fromLatin1(name), placeholder);
    q.bindDouble(QStringLiteral("ptariff"), 0.0);
    q.bindText(QStringLiteral("pinternallog"), logLine);
    q.execute();
    const qint64 number = m_db.dialect().insertedKey(m_db, QStringLiteral("devices"), QStringLiteral("devicenumber"));
    emit devicesChanged({number});
    return number;
}

void DeviceStore::reseedAfterDelete()
{
    Maintenance::reseedAfterDelete(m_db, QStringLiteral("devices"), QStringLiteral("devicenumber"));
}

void DeviceStore::remove(qint64 number,
                         const std::function<void(DeletePart, const QString &kind, const QString &text)> &partFailed)
{
    auto deleteFrom = [&](const QString &table, DeletePart part) {
        try {
            SqlQuery q(m_db);
            q.setSql(QStringLiteral("delete from %1 where devicenumber=:pdevicenumber").arg(table));
            q.bindInt64(QStringLiteral("pdevicenumber"), number);
            q.execute();
            return true;
        } catch (const DbError &e) {
            if (partFailed)
                partFailed(part, e.kind(), e.message());
            return false;
        }
    };
    {
        Transaction transaction(m_db);
        // The reseed moves the key counter back to the highest key left: a program inserting
        // at the same time would get a number twice. Inserts elsewhere wait until this ends.
        m_db.dialect().lockAgainstInserts(m_db, QStringLiteral("devices"));
        deleteFrom(QStringLiteral("devicesattachments"), DeletePart::Attachments);
        // A device that stays must keep its attachments: its failed delete undoes theirs.
        if (deleteFrom(QStringLiteral("devices"), DeletePart::Device)) {
            reseedAfterDelete();
            transaction.commit();
        }
    }
    emit devicesChanged({number});
}

std::optional<DeviceStore::Schedule> DeviceStore::schedule(qint64 number)
{
    SqlQuery row(m_db);
    row.setSql(QStringLiteral("select nextdate,intervaldays,technician from devices where devicenumber=:pdevicenumber"));
    row.bindInt64(QStringLiteral("pdevicenumber"), number);
    row.open();
    if (row.eof())
        return std::nullopt;
    return Schedule{row.value(0).toDateTime(), row.value(1).toInt(), row.value(2).toString()};
}

void DeviceStore::setNextDate(qint64 number, const QDateTime &nextdate)
{
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("update devices set nextdate=:pnextdate where devicenumber=:pdevicenumber"));
    q.bindDateTime(QStringLiteral("pnextdate"), nextdate);
    q.bindInt64(QStringLiteral("pdevicenumber"), number);
    q.execute();
    emit devicesChanged({number});
}

QList<QVariantList> DeviceStore::rows(const QList<qint64> &numbers)
{
    QList<QVariantList> result;
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("select * from devices where devicenumber=:pdevicenumber"));
    for (qint64 number : numbers) {
        q.setSql(q.sql());
        q.bindInt64(QStringLiteral("pdevicenumber"), number);
        q.open();
        if (q.eof())
            continue;
        QVariantList values;
        for (int i = 0; i < q.fieldCount(); ++i)
            values << q.value(i);
        result << values;
    }
    return result;
}

QStringList DeviceStore::fieldNames()
{
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("select * from devices where 1=0"));
    q.open();
    QStringList fields;
    for (int i = 0; i < q.fieldCount(); ++i)
        fields << q.fieldName(i);
    return fields;
}

QStringList DeviceStore::fieldsOf(const ListStatement &statement)
{
    ListStatement probe = statement;
    // No row is read; "where 1=0" rather than a row limit, which not every engine has.
    probe.sql = QStringLiteral("select * from (\n") + m_db.dialect().derivedTable(statement.nestable())
                + QStringLiteral("\n) kx_rows where 1=0");
    SqlQuery query(m_db);
    probe.applyTo(query);
    query.open();
    QStringList fields;
    for (int i = 0; i < query.fieldCount(); ++i)
        fields << query.fieldName(i);
    return fields;
}

void DeviceStore::announceChanged(const QList<qint64> &numbers)
{
    emit devicesChanged(numbers);
}
