#include "devices/deviceoperations.h"

#include "base/appcontext.h"
#include "base/lexicon.h"
#include "base/prompter.h"
#include "base/settingsmodel.h"
#include "base/shell.h"
#include "db/database.h"
#include "db/dayscale.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "db/maintenance.h"
#include "db/sqlquery.h"
#include "devices/devicecard.h"
#include "devices/labelfile.h"
#include "devices/valuetext.h"

#include <QDir>

DeviceOperations::DeviceOperations(AppContext &context) : m_ctx(context) {}

DeviceOperations::NewDevice DeviceOperations::insertNewDevice()
{
    SqlQuery q(m_ctx.db);
    q.setSql(QStringLiteral(
        "insert into devices(evidencedate,saledate,setupdate,warrantydate,decommission,nextdate,tariff,defaultdate,"
        "internallog,surveydate,revisiondate) values \n"
        "(:pevidencedate,:psaledate,:psetupdate,:pwarrantydate,:pdecommission,:pnextdate,:ptariff,:pdefaultdate,"
        ":pinternallog,:psurveydate,:previsiondate)"));
    for (const char *name : {"pevidencedate", "psaledate", "psetupdate", "pwarrantydate", "pdecommission",
                             "pnextdate", "pdefaultdate", "psurveydate", "previsiondate"})
        q.bindDateTime(QString::fromLatin1(name), DayScale::placeholder());
    q.bindDouble(QStringLiteral("ptariff"), 0.0);
    NewDevice created;
    created.logLine = DeviceCard::logLine(m_ctx.lexicon, 61, now(), m_ctx.globals.jmeno);
    q.bindText(QStringLiteral("pinternallog"), created.logLine);
    q.execute();
    created.number = m_ctx.db.dialect().insertedKey(m_ctx.db, QStringLiteral("devices"), QStringLiteral("devicenumber"));
    return created;
}

void DeviceOperations::reseedDevices()
{
    Maintenance::reseedAfterDelete(m_ctx.db, QStringLiteral("devices"), QStringLiteral("devicenumber"));
}

bool DeviceOperations::deleteDevice(qint64 number)
{
    if (number < 1)
        return false;
    const Lexicon &lex = m_ctx.lexicon;
    if (!m_ctx.prompter.askCarefully(lex.text(3), lex.text(8) + u' ' + QString::number(number) + QStringLiteral(" ? ")
                                                      + lex.text(107)))
        return false;
    auto deleteFrom = [&](const QString &table, int message) {
        try {
            SqlQuery q(m_ctx.db);
            q.setSql(QStringLiteral("delete from %1 where devicenumber=:pdevicenumber").arg(table));
            q.bindInt64(QStringLiteral("pdevicenumber"), number);
            q.execute();
        } catch (const DbError &e) {
            m_ctx.prompter.error(lex.text(message) + QStringLiteral(", ") + e.kind(), e.message());
        }
    };
    try {
        Transaction transaction(m_ctx.db);
        deleteFrom(QStringLiteral("devicesattachments"), 97);
        deleteFrom(QStringLiteral("devices"), 98);
        reseedDevices();
        transaction.commit();
    } catch (const DbError &e) {
        // The transaction has been rolled back by its guard.
        m_ctx.prompter.message(Prompter::Kind::Plain, QString(), e.kind() + u' ' + lex.text(10) + u' ' + e.message());
        m_ctx.prompter.error(lex.text(0), lex.text(9));
    }
    return true;
}

QDateTime DeviceOperations::rescheduledDate(const QDateTime &nextdate, int intervaldays, int defaultInterval,
                                            const QDateTime &now)
{
    const QDateTime base = DayScale::toDayNumber(nextdate) > 10.0 ? nextdate : now;
    return base.addDays(intervaldays >= 1 ? intervaldays : defaultInterval);
}

bool DeviceOperations::reschedule(qint64 number)
{
    const Lexicon &lex = m_ctx.lexicon;
    SqlQuery row(m_ctx.db);
    row.setSql(QStringLiteral("select nextdate,intervaldays from devices where devicenumber=:pdevicenumber"));
    row.bindInt64(QStringLiteral("pdevicenumber"), number);
    row.open();
    if (row.eof())
        return false;
    const QDateTime proposed = rescheduledDate(
        row.value(0).toDateTime(), row.value(1).toInt(),
        m_ctx.settings.intValue(QStringLiteral("setup"), QStringLiteral("defaultintervaldaysspine")), now());
    const QString day = ValueText().format(proposed.date());
    if (!m_ctx.prompter.ask(lex.text(3), lex.text(58) + u' ' + day + QStringLiteral(" ?")))
        return false;
    try {
        SqlQuery q(m_ctx.db);
        q.setSql(QStringLiteral("update devices set nextdate=:pnextdate where devicenumber=:pdevicenumber"));
        q.bindDateTime(QStringLiteral("pnextdate"), proposed);
        q.bindInt64(QStringLiteral("pdevicenumber"), number);
        q.execute();
    } catch (const DbError &e) {
        m_ctx.prompter.message(Prompter::Kind::Plain, QString(), e.kind() + u' ' + lex.text(60) + u' ' + e.message());
        m_ctx.prompter.error(lex.text(0), lex.text(59));
    }
    return true;
}

bool DeviceOperations::printLabels(const QList<qint64> &numbers)
{
    const Lexicon &lex = m_ctx.lexicon;
    const QString folder = m_ctx.settings.textValue(QStringLiteral("setup"), QStringLiteral("vandeloem"));
    const QString program = folder.trimmed().isEmpty() ? QString() : LabelFile::programIn(folder);
    if (program.isEmpty()) {
        m_ctx.prompter.error(lex.text(0), lex.text(74) + u' ' + folder);
        return false;
    }
    LabelFile file(m_ctx.settings.textValue(QStringLiteral("firma"), QStringLiteral("nazevfirmyle")));
    SqlQuery q(m_ctx.db);
    q.setSql(QStringLiteral("select * from devices where devicenumber=:pdevicenumber"));
    for (qint64 number : numbers) {
        q.setSql(q.sql());
        q.bindInt64(QStringLiteral("pdevicenumber"), number);
        q.open();
        if (q.eof())
            continue;
        QList<QVariant> values;
        for (int i = 0; i < q.fieldCount(); ++i)
            values << q.value(i);
        file.addDevice(values);
    }
    const QDir dir(folder);
    const QString csv = QDir::toNativeSeparators(dir.filePath(QStringLiteral("kx.csv")));
    QString error;
    if (!file.write(csv, &error)) {
        m_ctx.prompter.error(lex.text(0), csv + u' ' + error);
        return false;
    }
    // One argument even when the folder holds blanks.
    const QString argument = csv.contains(u' ') ? u'"' + csv + u'"' : csv;
    m_ctx.shell.openWithShell(QDir::toNativeSeparators(dir.filePath(program)), argument, folder);
    return true;
}
