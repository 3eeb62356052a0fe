#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// The ODBC driver manager's own trace (unixODBC's "Trace" of odbcinst.ini): what the program
// handed the driver, call by call. start() points the driver manager at a copy of the
// system's driver list with tracing on (ODBCSYSINI), before the process's first ODBC call.
class OdbcTrace
{
public:
    // One parameter as bound: the statement text the driver was given (placeholders as "?"),
    // the parameter's position from 1, and the C and SQL types by name ("SQL_C_TYPE_TIMESTAMP").
    struct Binding
    {
        QString sql;
        int number = 0;
        QString cType;
        QString sqlType;
    };

    // One statement as the driver ran it: its text, the time limit its handle carried
    // (SQL_ATTR_QUERY_TIMEOUT in seconds, 0: none) and whether the connection was inside a
    // transaction then (autocommit off).
    struct Run
    {
        QString sql;
        int timeLimit = 0;
        bool inTransaction = false;
    };

    bool start(QString *error);
    QString file() const { return m_file; }
    // Forgets what was traced so far.
    void clear() const;
    QList<Binding> bindings() const;
    QList<Run> runs() const;

    // A statement text as Qt's ODBC driver hands it over: every ":name" outside quotes
    // replaced by "?"; `names` gets the names in order.
    static QString positional(const QString &sql, QStringList *names = nullptr);

private:
    struct Call
    {
        QString function; // "SQLPrepareW"
        QString body;     // its entry fields
    };
    // The calls of the trace as the driver manager entered them, in order.
    QList<Call> calls() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};
