#pragma once

#include "import/importtarget.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <string_view>
#include <vector>

class Database;
struct sqlite3;

// One line of an import file with its values as the engine keeps them, converted once: text
// and dates as UTF-8 bytes (dates in their storage text), numbers as double or integer.
struct ImportLine
{
    struct Value
    {
        ImportTargets::Kind kind = ImportTargets::Kind::Text;
        bool null = false;
        // Text and dates: the bytes stand at `source` when set (the file's own bytes, which
        // outlive the line), else at `offset` in `bytes`.
        const char *source = nullptr;
        qsizetype offset = 0;
        qsizetype length = 0;
        double number = 0;
        qint32 integer = 0;
    };

    QByteArray bytes; // the text of the values not taken from the file as they stand, back to back
    std::vector<Value> values; // one per column of the insert

    std::string_view text(const Value &v) const
    {
        return {v.source ? v.source : bytes.constData() + v.offset, size_t(v.length)};
    }
};

// Puts lines into a table through the engine's own interface on the connection's handle,
// around the Qt driver's per-value work: on SQLite one prepared insert, bound and stepped per
// line; on PostgreSQL one COPY FROM STDIN per batch, in binary form where the columns' types
// allow. The caller's transaction and savepoints stay as they are; a refused line shows as a
// DbError from add() or endBatch(), after which abandonBatch() makes the connection ready for
// the caller's rollback.
class ImportLoader
{
public:
    virtual ~ImportLoader() = default;

    // A loader for the connection's engine, or nullptr when it has none (the caller then
    // inserts through the driver).
    // `kinds` are the columns' kinds, in their order.
    static std::unique_ptr<ImportLoader> create(Database &db, const QString &table, const QStringList &columns,
                                                const std::vector<ImportTargets::Kind> &kinds);

    virtual void beginBatch() = 0;
    virtual void add(const ImportLine &line) = 0;
    // Several lines at once, in their order; a refused one refuses them all.
    virtual void addRun(const std::vector<ImportLine> &lines)
    {
        for (const ImportLine &line : lines)
            add(line);
    }
    // Every line added since beginBatch() is in the table afterwards.
    virtual void endBatch() = 0;
    virtual void abandonBatch() noexcept = 0;
};

// While it lives, an SQLite connection in write-ahead logging writes a long run of transactions
// in bulk: a page cache that holds the table's and its indexes' pages between transactions,
// the log copied back into the file once at the end instead of every thousand pages, and
// commits that do not wait for the disk. finish() (or leaving) puts the settings back as they
// were, copies the log back and syncs it, so every transaction committed meanwhile is on the
// disk before the caller reports it: a power cut in the middle can only lose a tail not yet
// reported, and the file stays consistent throughout. Elsewhere (other engines, a rollback
// journal, inside a caller's transaction) it changes nothing.
class BulkWriteScope
{
public:
    explicit BulkWriteScope(Database &db);
    ~BulkWriteScope() { finish(); }
    BulkWriteScope(const BulkWriteScope &) = delete;
    BulkWriteScope &operator=(const BulkWriteScope &) = delete;

    // The next commit waits for the disk again, and with it every commit made meanwhile: the
    // last transaction of a run makes the whole run durable before it is reported.
    void restoreDurableCommits() noexcept;
    // False (and the engine's text in `error`) when the log could not be put on the disk.
    bool finish(QString *error = nullptr) noexcept;

private:
    sqlite3 *m_handle = nullptr;
    QByteArray m_cacheSize;
    QByteArray m_autocheckpoint;
    QByteArray m_synchronous;
    bool m_checkpointRaised = false;
    bool m_syncLowered = false;
};
