#pragma once

#include "reports/readonlysql.h"

#include <QHash>
#include <QString>
#include <optional>

class Database;

// What the program hands a report: the named datasets that templates read and the three
// report variables. The caller fills it before each run; the report reads each dataset once
// when it first needs it. Statements given here run read-only, like a template's own.
class ReportData
{
public:
    // The dataset names every template may use.
    static QString deviceListName() { return QStringLiteral("devicesdataset"); }
    static QString deviceName() { return QStringLiteral("devicedataset"); }
    static QString contactListName() { return QStringLiteral("adresarseznamdataset"); }
    static QString contactName() { return QStringLiteral("adresardataset"); }
    static QString deviceHistoryName() { return QStringLiteral("servicehistory"); }

    // The current device list: the list's own statement, unchanged. The program's other
    // datasets come from a ReportRequest (see ReportRequestBuilder), which fills them all.
    void setDeviceList(const QString &statement);

    // Any named dataset from a statement, or from rows the caller already has.
    void setStatement(const QString &name, const QString &sql, const ReadOnlySql::Parameters &parameters = {});
    void setRows(const QString &name, const DatasetTable &rows);
    bool has(const QString &name) const { return m_sources.contains(name.toLower()); }
    QStringList names() const;

    // The report variables "firm", "address" and "shop" as the settings hold them (plain text);
    // they are kept as quoted string expressions and shown as their plain text.
    void setVariables(const QString &firm, const QString &address, const QString &shop);
    void setVariable(const QString &name, const QString &plainText);
    // The stored (quoted) form; empty optional for an unknown variable.
    std::optional<QString> quotedVariable(const QString &name) const;
    std::optional<QString> variable(const QString &name) const;

    // The rows of a dataset, read on first use. Throws ReportError (also when a statement
    // must run and there is no connection) or DbError.
    // `onlyFields` (lower-case) limits the values read to those fields.
    const DatasetTable &rows(Database *db, const QString &name, const QSet<QString> *onlyFields = nullptr);

private:
    struct Source
    {
        QString name;
        QString sql;
        ReadOnlySql::Parameters parameters;
        std::optional<DatasetTable> rows;
    };
    QHash<QString, Source> m_sources;   // by lower-case name
    QHash<QString, QString> m_variables; // by lower-case name, quoted
};
