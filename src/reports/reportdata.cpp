#include "reports/reportdata.h"

#include "reports/reporterror.h"
#include "reports/reportexpression.h"
#include "reports/reportfeed.h"

void ReportData::setDeviceList(const QString &statement)
{
    setStatement(deviceListName(), statement);
}

void ReportData::setDevice(qint64 devicenumber)
{
    setStatement(deviceName(), QStringLiteral("select * from devices where devicenumber=:pdevicenumber"),
                 {{QStringLiteral("pdevicenumber"), devicenumber}});
}

void ReportData::setDeviceHistory(qint64 devicenumber)
{
    const DatasetSource source = ReportFeed::deviceHistory(devicenumber);
    setStatement(deviceHistoryName(), source.statement, source.parameters);
}

void ReportData::setAllContacts()
{
    setStatement(contactListName(), QStringLiteral("select * from contacts order by contactid"));
}

void ReportData::setContact(qint64 contactid)
{
    setStatement(contactName(), QStringLiteral("select * from contacts where contactid=:pcontactid"),
                 {{QStringLiteral("pcontactid"), contactid}});
}

void ReportData::setFirstContact(const QString &firstRowStatement)
{
    setStatement(contactName(), firstRowStatement);
}

void ReportData::setStatement(const QString &name, const QString &sql, const ReadOnlySql::Parameters &parameters)
{
    m_sources.insert(name.toLower(), Source{name, sql, parameters, std::nullopt});
}

void ReportData::setRows(const QString &name, const DatasetTable &rows)
{
    m_sources.insert(name.toLower(), Source{name, {}, {}, rows});
}

QStringList ReportData::names() const
{
    QStringList result;
    for (const Source &s : m_sources)
        result << s.name;
    result.sort();
    return result;
}

void ReportData::setVariables(const QString &firm, const QString &address, const QString &shop)
{
    setVariable(QStringLiteral("firm"), firm);
    setVariable(QStringLiteral("address"), address);
    setVariable(QStringLiteral("shop"), shop);
}

void ReportData::setVariable(const QString &name, const QString &plainText)
{
    m_variables.insert(name.toLower(), ReportVariables::quoted(plainText));
}

std::optional<QString> ReportData::quotedVariable(const QString &name) const
{
    const auto it = m_variables.constFind(name.toLower());
    if (it == m_variables.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> ReportData::variable(const QString &name) const
{
    const std::optional<QString> q = quotedVariable(name);
    if (!q)
        return std::nullopt;
    return ReportVariables::plain(*q);
}

const DatasetTable &ReportData::rows(Database *db, const QString &name, const QSet<QString> *onlyFields)
{
    Source &s = m_sources[name.toLower()];
    if (!s.rows) {
        if (!db)
            throw ReportError(QStringLiteral("no database connection"));
        s.rows = ReadOnlySql::fetch(*db, s.sql, s.parameters, onlyFields);
    }
    return *s.rows;
}
