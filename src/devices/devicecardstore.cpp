/*
 * Runs the device card's statements on the shared Database: load copies one devices row into a
 * DeviceRecord, autocomplete fills a box's list when its setting is on, and hasAttachments tests
 * for any attachment row. save wraps write and turns a DbError into a Prompter message and a false
 * result. dateColumns is shared by load and write: index i names the column of
 * DeviceRecord::dates[i]. Entries below firstTabDates are day-only values, and the rest keep their
 * time.
 */
#include "devices/devicecardstore.h"

#include "base/lexicon.h"
#include "base/prompter.h"
#include "base/settingsmodel.h"
#include "db/database.h"
#include "db/datasetroutines.h"
#include "db/dayscale.h"
#include "db/dberror.h"
#include "db/sqlquery.h"
#include "devices/devicecarddates.h"

namespace {
// The pieces are joined with newlines into one update, and write has to bind every :p parameter
// named here.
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

// The order must match DeviceRecord::dates. Prefixing a name with 'p' gives its parameter in
// updateLines.
const char *const dateColumns[] = {"evidencedate", "saledate", "setupdate", "nextdate", "warrantydate",
                                   "decommission", "surveydate", "revisiondate"};
} // namespace

DeviceCardStore::DeviceCardStore(Database &db, const Lexicon &lexicon, Prompter &prompter)
    : m_db(db), m_lexicon(lexicon), m_prompter(prompter)
{
}

bool DeviceCardStore::load(qint64 number, DeviceRecord &r)
{
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("select * from devices where devicenumber=:pdevicenumber"));
    q.bindInt64(QStringLiteral("pdevicenumber"), number);
    q.open();
    // A missing row leaves the record untouched.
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
        if (i < DeviceRecord::firstTabDates) {
            // The picker takes the stored day and keeps its own time; NULL reads as day 0.
            const QDate day = DayScale::hasDate(stored) ? stored.date() : DayScale::epoch();
            // Day-only dates take the stored day but keep the time already held in r.dates[i]; a
            // NULL column reads as the epoch day.
            r.dates[i] = DeviceCardDates::withDate(r.dates[i], day);
        } else {
            // The other dates take the stored wall-clock time, and NULL becomes the placeholder.
            r.dates[i] = DayScale::hasDate(stored) ? DayScale::wallClock(stored) : DayScale::placeholder();
        }
    }
    r.intervaldays = q.value(QStringLiteral("intervaldays")).toInt();
    r.tariff = q.value(QStringLiteral("tariff")).toDouble();
    r.price = q.value(QStringLiteral("price")).toDouble();
    return true;
}

QStringList DeviceCardStore::autocomplete(const DeviceCard::AutocompleteList &list, const KxSettings &settings)
{
    // When the setting for list.sw is off, no statement runs.
    if (!settings.boolValue(QStringLiteral("doplnovani"), QString::fromLatin1(list.sw)))
        return {};
    SqlQuery q(m_db);
    q.setSql(QString::fromLatin1(list.statement));
    q.open();
    // A named column goes through CollectColumnValues. Otherwise the first column is read,
    // trimmed, and blank values are skipped.
    if (list.column[0] != '\0')
        return CollectColumnValues(q, QString::fromLatin1(list.column));
    QStringList values;
    // The loop starts only when the result is not empty and moves on while next() finds a row.
    for (bool row = !q.eof(); row; row = q.next()) {
        const QString value = q.value(0).toString().trimmed();
        if (!value.isEmpty())
            values << value;
    }
    return values;
}

bool DeviceCardStore::hasAttachments(qint64 number)
{
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("select filename from devicesattachments where devicenumber=:pdevicenumber"));
    q.bindInt64(QStringLiteral("pdevicenumber"), number);
    q.open();
    // A single attachment row is enough.
    return !q.eof();
}

bool DeviceCardStore::save(const DeviceRecord &record, const QString &logLine)
{
    try {
        write(record, logLine);
        return true;
    } catch (const DbError &e) {
        // Only DbError is caught here. The text is the error's kind, lexicon text 10 and the
        // error's message, separated by blanks.
        m_prompter.message(Prompter::Kind::Plain, QString(),
                           e.kind() + u' ' + m_lexicon.text(10) + u' ' + e.message());
        return false;
    }
}

void DeviceCardStore::write(const DeviceRecord &r, const QString &logLine)
{
    bool ok = false;
    // A number that does not parse throws an EConvertError DbError before any statement is built,
    // so save reports it like an engine error.
    const qint64 number = r.number.trimmed().toLongLong(&ok);
    if (!ok)
        throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(r.number),
                      QStringLiteral("EConvertError"));
    QString sql;
    for (const char *line : updateLines)
        sql += QString::fromLatin1(line) + u'\n';
    // Removes the newline after the last piece.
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
        // Day-only dates are written at 00:00 through dayPart, which stores a dateless value as
        // the epoch; load reads both back the same way.
        q.bindDateTime(name, i < DeviceRecord::firstTabDates ? DeviceCardDates::dayPart(r.dates[i]) : r.dates[i]);
    }
    q.bindInt(QStringLiteral("pintervaldays"), r.intervaldays);
    q.bindDouble(QStringLiteral("ptariff"), r.tariff);
    q.bindDouble(QStringLiteral("pprice"), r.price);
    q.bindInt64(QStringLiteral("pdevicenumber"), number);
    // The stored log is the record's log with logLine appended by DeviceCard::logWithLine.
    q.bindText(QStringLiteral("pinternallog"), DeviceCard::logWithLine(r.internallog, logLine));
    // Only the external link is trimmed; the other texts are bound as they are.
    q.bindText(QStringLiteral("pexternallink"), r.externallink.trimmed());
    q.execute();
}
