#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <optional>

class Database;

// One statement object on the program's connection, used both for queries (open, then move
// through the rows) and for commands (execute). Statement texts name their parameters with a
// leading colon (":pdevicenumber"); each is bound with an explicit kind before running.
// An open query stays navigable while other statements run on the same connection.
// Failures throw DbError with the engine's message text.
class SqlQuery
{
public:
    enum class Kind { Text, Int, Double, Bool, DateTime, Binary };

    explicit SqlQuery(Database &db);

    // Gives the statement text; closes an open result and clears the parameters.
    void setSql(const QString &sql);
    QString sql() const { return m_sql; }

    void bindText(const QString &name, const QString &value);
    void bindInt(const QString &name, qint32 value);
    void bindInt64(const QString &name, qint64 value);
    void bindDouble(const QString &name, double value);
    void bindBool(const QString &name, bool value);
    void bindDateTime(const QString &name, const QDateTime &value);
    void bindBinary(const QString &name, const QByteArray &value);
    void bindNull(const QString &name, Kind kind);

    // Forward-only results (set before open) keep only the current row in the driver, so
    // walking a large result costs no more memory than a small one. Such a query moves with
    // next() and forward seek() only; first() succeeds only while it still stands on the
    // first row it opened on, and moving backwards throws DbError. Scrollable is the default.
    void setForwardOnly(bool forwardOnly) { m_forwardOnly = forwardOnly; }
    bool isForwardOnly() const { return m_forwardOnly; }

    // Runs a statement that returns rows and stands on the first row (if any).
    void open();
    // Runs a statement without rows.
    void execute();
    // Runs the statement of the previous execute() again with the values bound since: the
    // engine keeps it prepared, so a long run of the same insert parses it once. Behaves as
    // execute() when the text changed or nothing is prepared yet.
    void executeAgain();
    void close();
    bool isOpen() const { return m_open; }
    int rowsAffected() const;

    // Navigation; each returns whether it stands on a row afterwards. A row the engine fails to
    // deliver throws DbError.
    bool first();
    bool next();
    bool seek(int row);
    bool isEmpty();
    // True after moving past the last row, or when there are none.
    bool eof() const { return m_eof; }
    int row() const;

    // The true number of rows of the result, counted by the engine without fetching them.
    // A forward-only query is run once more afterwards and moved on to the row it stood on.
    int recordCount();

    // The result's fields, read once when the statement runs.
    int fieldCount() const { return int(m_columnKinds.size()); }
    QString fieldName(int index) const;
    int fieldIndex(const QString &name) const;
    // The fields with the current row's raw values, as the driver gives them.
    QSqlRecord record() const;

    // Values of the current row, by index or name. Dates come as wall-clock QDateTime values
    // (see DayScale) and booleans as bool whatever the engine stores; NULL as an invalid QVariant.
    QVariant value(int index) const;
    QVariant value(const QString &name) const;
    QString text(const QString &name) const { return value(name).toString(); }

private:
    struct Parameter
    {
        QString name;
        Kind kind;
        QVariant value;
    };
    void bind(const QString &name, Kind kind, const QVariant &value);
    void run(bool expectRows);
    void applyBindings(QSqlQuery &query) const;
    // Tells the connection's observer the text about to run with these parameters.
    void observe(const QString &sql) const;
    QVariant convert(int index, const QVariant &raw) const;
    QDateTime dateFromText(const QString &text) const;
    void throwIfFetchFailed() const;
    void reopenAt(int row);

    Database &m_db;
    QString m_sql;
    QString m_preparedSql; // the text m_query holds prepared for executeAgain()
    QList<Parameter> m_parameters;
    qsizetype m_nextParameter = 0; // where the next bind() looks first
    std::optional<QSqlQuery> m_query;
    bool m_open = false;
    bool m_eof = true;
    std::optional<int> m_count;
    bool m_forwardOnly = false;
    bool m_hasRows = false;
    QSqlRecord m_fields;      // names and types of the result's fields, without values
    QList<int> m_columnKinds; // per field: 0 plain, 1 date, 2 bool
    // Dates read from the storage form, by its digits: a list repeats the same days over and
    // over, and every new local date and time asks the system for its time zone.
    mutable QHash<qint64, QDateTime> m_dates;
};
