#include "reports/reportfeed.h"

#include "db/sqlquery.h"

DatasetSource ReportFeed::deviceList(const QString &listStatement)
{
    return {listStatement, {}};
}

DatasetSource ReportFeed::oneDevice(qint64 deviceNumber)
{
    return {QStringLiteral("select * from devices where devicenumber=:pdevicenumber"),
            {{QStringLiteral("pdevicenumber"), deviceNumber}}};
}

DatasetSource ReportFeed::deviceHistory(qint64 deviceNumber)
{
    return {QStringLiteral("select * from servicehistory where devicenumber=:pdevicenumber order by donedate desc,id desc"),
            {{QStringLiteral("pdevicenumber"), deviceNumber}}};
}

DatasetSource ReportFeed::oneContact(qint64 contactId)
{
    return {QStringLiteral("select * from contacts where contactid=:pid"), {{QStringLiteral("pid"), contactId}}};
}

DatasetSource ReportFeed::allContacts()
{
    return {QStringLiteral("select * from contacts order by contactid"), {}};
}

void ReportFeed::open(SqlQuery &query, const DatasetSource &source)
{
    query.setSql(source.statement);
    for (const auto &[name, value] : source.parameters) {
        const QString bound = u':' + name;
        if (value.typeId() == QMetaType::QString)
            query.bindText(bound, value.toString());
        else
            query.bindInt64(bound, value.toLongLong());
    }
    query.open();
}

void ReportFeed::check(const QList<DatasetSource> &sources)
{
    SqlQuery query(m_db);
    for (const DatasetSource &source : sources) {
        open(query, source);
        query.close();
    }
}

QStringList ReportFeed::fieldsOf(const DatasetSource &source)
{
    SqlQuery query(m_db);
    query.setForwardOnly(true);
    open(query, source);
    QStringList fields;
    for (int i = 0; i < query.fieldCount(); ++i)
        fields << query.fieldName(i);
    return fields;
}

QString ReportFeed::emailOf(qint64 contactId)
{
    SqlQuery query(m_db);
    query.setSql(QStringLiteral("select email from contacts where contactid=:pid"));
    query.bindInt64(QStringLiteral(":pid"), contactId);
    query.open();
    if (query.eof())
        return QString();
    const QString email = query.value(0).toString();
    return email.contains(u'@') ? email : QString();
}

QString ReportFeed::firmOf(qint64 contactId)
{
    SqlQuery query(m_db);
    query.setSql(QStringLiteral("select firm from contacts where contactid=:pid"));
    query.bindInt64(QStringLiteral(":pid"), contactId);
    query.open();
    return query.eof() ? QString() : query.value(0).toString();
}

qint64 ReportFeed::ownerOf(qint64 deviceNumber)
{
    SqlQuery query(m_db);
    query.setSql(QStringLiteral("select ownerid from devices where devicenumber=:pdevicenumber"));
    query.bindInt64(QStringLiteral(":pdevicenumber"), deviceNumber);
    query.open();
    const qint64 owner = query.eof() ? 0 : query.value(0).toLongLong();
    return owner > 0 ? owner : 0;
}
