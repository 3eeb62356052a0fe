#include "import/importstore.h"
#include "base/jobprogress.h"

#include "db/changefeed.h"
#include "db/database.h"
#include "db/dayscale.h"
#include "db/dberror.h"
#include "db/unstorabletext.h"
#include "db/dialect.h"
#include "db/sqlquery.h"
#include "devices/devicesearchindex.h"
#include "devices/devicestore.h"
#include "devices/valuetext.h"
#include "import/csvtext.h"
#include "import/importdates.h"
#include "import/importloader.h"

#include <QFileInfo>
#include <QSet>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {
using ImportTargets::Field;
using ImportTargets::Kind;

struct Column
{
    QString name;
    QString parameter;
    Kind kind;
    int index; // the file's column, or -1 when not mapped
};

// Where values could not be read, as record indexes, each record counted once however often
// a failure makes it go in again.
class UnreadableTally
{
public:
    // Whether the values of record `index` are to be counted now.
    bool starts(int index)
    {
        if (index < m_countedUpTo)
            return false;
        m_countedUpTo = index + 1;
        return true;
    }
    void date(int index) { m_dates.push_back(index); }
    void number(int index) { m_numbers.push_back(index); }

    // The tally of the records below `end`, with the lines of the file.
    ImportStore::Unreadable result(const CsvText &csv, int end) const
    {
        ImportStore::Unreadable u;
        const auto fill = [&](const std::vector<int> &indexes, int &count, QList<int> &lines) {
            for (const int index : indexes) {
                if (index >= end)
                    continue;
                ++count;
                if (lines.size() < ImportStore::Unreadable::linesKept)
                    lines << csv.fileLine(index);
            }
        };
        fill(m_dates, u.dates, u.dateLines);
        fill(m_numbers, u.numbers, u.numberLines);
        return u;
    }

private:
    int m_countedUpTo = 0;
    std::vector<int> m_dates;
    std::vector<int> m_numbers;
};

// Binds the values of one record and runs the insert.
class LineInserter
{
public:
    static constexpr int rowsPerStatement = 64;

    LineInserter(Database &db, const ImportStore::Request &request, const QList<Column> &columns, const QString &table,
                 const QString &mark, UnreadableTally &tally)
        : m_db(db), m_query(db), m_many(db), m_request(request), m_columns(columns), m_dates(request.locale),
          m_mark(mark), m_tally(tally)
    {
        // One statement for a single line, and one that takes a run of lines at once: the
        // engine is reached once per run instead of once per line.
        QStringList names;
        QStringList one;
        for (const Column &c : columns) {
            names << c.name;
            one << u':' + c.parameter;
        }
        const QString head = QStringLiteral("insert into %1(%2) values ").arg(table, names.join(u','));
        m_query.setSql(head + u'(' + one.join(u',') + u')');
        QStringList rows;
        for (int k = 0; k < rowsPerStatement; ++k) {
            QStringList row;
            QStringList parameters;
            for (const Column &c : columns) {
                parameters << c.parameter + u'_' + QString::number(k);
                row << u':' + parameters.last();
            }
            m_manyNames << parameters;
            rows << u'(' + row.join(u',') + u')';
        }
        m_many.setSql(head + rows.join(u','));
    }

    // Record `index` of the file.
    void insert(const QStringList &fields, int index)
    {
        bindLine(m_query, fields, {}, index);
        m_query.executeAgain();
    }

    // Exactly rowsPerStatement lines, the records from `first` on.
    void insertMany(const QList<QStringList> &lines, int first)
    {
        for (int k = 0; k < rowsPerStatement; ++k)
            bindLine(m_many, lines.at(k), m_manyNames.at(k), first + k);
        m_many.executeAgain();
    }

private:
    void bindLine(SqlQuery &query, const QStringList &fields, const QStringList &names, int index)
    {
        const bool counting = m_tally.starts(index);
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            const Column &c = m_columns.at(i);
            const QString &parameter = names.isEmpty() ? c.parameter : names.at(i);
            const bool mapped = c.index >= 0;
            // A line shorter than a mapped column gives that field the empty value.
            const QString value = mapped && c.index < fields.size() ? fields.at(c.index) : QString();
            switch (c.kind) {
            case Kind::Text:
                UnstorableText::check(m_db, c.name, value);
                if (c.name == QLatin1String("internallog") && m_request.target == ImportTarget::Devices)
                    query.bindText(parameter, value.isEmpty() ? m_mark : value + QStringLiteral("\r\n") + m_mark);
                else
                    query.bindText(parameter, value);
                break;
            case Kind::Number:
            case Kind::Integer: {
                double number = 0.0;
                if (mapped && !CsvText::readNumber(QStringView(value), number) && counting && !value.isEmpty())
                    m_tally.number(index);
                if (c.kind == Kind::Number) {
                    query.bindDouble(parameter, number);
                } else {
                    const double n = std::clamp(std::round(number), double(std::numeric_limits<qint32>::min()),
                                                double(std::numeric_limits<qint32>::max()));
                    query.bindInt(parameter, qint32(n));
                }
                break;
            }
            case Kind::Date: {
                bool readable = true;
                query.bindDateTime(parameter, mapped ? m_dates.read(value, &readable) : DayScale::placeholder());
                if (counting && !readable)
                    m_tally.date(index);
                break;
            }
            }
        }
    }

    Database &m_db;
    SqlQuery m_query;
    SqlQuery m_many;
    QList<QStringList> m_manyNames;
    const ImportStore::Request &m_request;
    const QList<Column> &m_columns;
    ImportDateReader m_dates;
    QString m_mark;
    UnreadableTally &m_tally;
};

// Converts the fields of a line into the values the engine keeps, the way LineInserter binds
// them through the driver: text as the file's UTF-8, numbers read by CsvText::parseNumber,
// dates in their storage text.
class LineConverter
{
public:
    LineConverter(const CsvText &csv, const ImportStore::Request &request, const QList<Column> &columns,
                  const QString &mark, UnreadableTally &tally)
        : m_csv(csv), m_columns(columns), m_dates(request.locale), m_tally(tally)
    {
        for (const Column &c : columns)
            m_isLog << (c.name == QLatin1String("internallog") && request.target == ImportTarget::Devices);
        m_mark = mark.toUtf8();
        m_noDate.text = DayScale::toStorageText(DayScale::placeholder()).toUtf8();
    }

    // The fields of record `index` of the file.
    void convert(const std::vector<std::string_view> &fields, ImportLine &line, int index)
    {
        const bool counting = m_tally.starts(index);
        line.bytes.resize(0); // keeps its room for the next line
        line.values.resize(size_t(m_columns.size()));
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            const Column &c = m_columns.at(i);
            ImportLine::Value &v = line.values[size_t(i)];
            v.kind = c.kind;
            v.null = false;
            v.source = nullptr;
            const bool mapped = c.index >= 0;
            // A line shorter than a mapped column gives that field the empty value.
            const std::string_view value = mapped && size_t(c.index) < fields.size() ? fields[size_t(c.index)]
                                                                                      : std::string_view();
            switch (c.kind) {
            case Kind::Text:
                if (m_isLog.at(i)) {
                    v.offset = line.bytes.size();
                    if (!value.empty()) {
                        line.bytes.append(value.data(), qsizetype(value.size()));
                        line.bytes += "\r\n";
                    }
                    line.bytes += m_mark;
                    v.length = line.bytes.size() - v.offset;
                } else if (!value.empty() && m_csv.holds(value)) {
                    // The file's bytes stay where they are for the whole import.
                    v.source = value.data();
                    v.length = qsizetype(value.size());
                } else {
                    // A quoted value was written out into a buffer the next line reuses.
                    v.offset = line.bytes.size();
                    line.bytes.append(value.data(), qsizetype(value.size()));
                    v.length = qsizetype(value.size());
                }
                break;
            case Kind::Number:
            case Kind::Integer: {
                double number = 0.0;
                if (mapped && !CsvText::readNumber(value, number) && counting && !value.empty())
                    m_tally.number(index);
                if (c.kind == Kind::Number) {
                    v.number = number;
                } else {
                    v.integer = qint32(std::clamp(std::round(number), double(std::numeric_limits<qint32>::min()),
                                                  double(std::numeric_limits<qint32>::max())));
                }
                break;
            }
            case Kind::Date: {
                const StoredDate &stored = mapped ? storageText(value) : m_noDate;
                if (counting && !stored.readable)
                    m_tally.date(index);
                const QByteArray &text = stored.text;
                v.null = text.isNull();
                v.offset = line.bytes.size();
                line.bytes += text;
                v.length = text.size();
                break;
            }
            }
        }
    }

private:
    // Files repeat the same few thousand days: each distinct text is read and written once,
    // and looked up without copying the field.
    struct StoredDate
    {
        QByteArray text;
        bool readable = true;
    };

    const StoredDate &storageText(std::string_view text)
    {
        const auto known = m_known.find(text);
        if (known != m_known.end())
            return known->second;
        if (m_known.size() >= 8192)
            m_known.clear();
        StoredDate stored;
        stored.text = DayScale::toStorageText(m_dates.read(CsvText::decode(text), &stored.readable)).toUtf8();
        return m_known.emplace(std::string(text), std::move(stored)).first->second;
    }

    struct ViewHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    const CsvText &m_csv;
    const QList<Column> &m_columns;
    QList<bool> m_isLog;
    ImportDateReader m_dates;
    QByteArray m_mark;
    StoredDate m_noDate;
    UnreadableTally &m_tally;
    std::unordered_map<std::string, StoredDate, ViewHash, std::equal_to<>> m_known;
};

QList<Column> columnsFor(Database &db, const ImportStore::Request &request)
{
    QList<Column> columns;
    const auto add = [&](const Field &f) {
        // pico is never mapped: an import never puts a contact on the black list.
        const int index = f.name == QLatin1String("pico") ? -1 : request.mapping.value(f.name, -1);
        columns.append({f.name, u'p' + f.name, f.kind, index});
    };
    for (const Field &f : ImportTargets::insertFields(request.target))
        add(f);
    const QString table = ImportTargets::table(request.target);
    for (const Field &f : ImportTargets::optionalFields(request.target))
        if (request.mapping.value(f.name, -1) >= 0 && db.dialect().columnExists(db, f.name, table))
            add(f);
    return columns;
}

} // namespace

ImportStore::ImportStore(Database &db, QObject *parent) : QObject(parent), m_db(db) {}

ImportStore &ImportStore::of(Database &db)
{
    return db.single<ImportStore>();
}

QString ImportStore::logMark(const QString &fileName, const QDateTime &now, const QLocale &locale)
{
    return QStringLiteral("import %1 %2").arg(QFileInfo(fileName).fileName(), ValueText(locale).format(now));
}

ImportStore::Outcome ImportStore::import(const CsvText &csv, const Request &request, JobProgress *progress)
{
    Outcome outcome;
    const int total = csv.recordCount();
    const int first = std::max(request.fromLine, 1) - 1;
    if (csv.quotedFields() && csv.quoteProblemLine() > 0) {
        // Where the fields end is not known: nothing goes in.
        outcome.quoteProblemLine = outcome.failedLine = csv.quoteProblemLine();
        return outcome;
    }
    if (first >= total) {
        outcome.nothingToDo = true;
        return outcome;
    }
    const QList<Column> columns = columnsFor(m_db, request);
    UnreadableTally tally;
    LineInserter inserter(m_db, request, columns, ImportTargets::table(request.target),
                          logMark(request.fileName, request.now, request.locale), tally);
    std::unique_ptr<ImportLoader> loader;
    if (!request.driverOnly) {
        QStringList names;
        std::vector<Kind> kinds;
        for (const Column &c : columns) {
            names << c.name;
            kinds.push_back(c.kind);
        }
        loader = ImportLoader::create(m_db, ImportTargets::table(request.target), names, kinds);
    }
    LineConverter converter(csv, request, columns, logMark(request.fileName, request.now, request.locale), tally);
    // The lines of one run, converted and waiting to go in together.
    std::vector<ImportLine> run(LineInserter::rowsPerStatement);
    std::vector<std::string_view> views;
    std::string unquoted;
    const int batchSize = std::max(request.batchSize, 1);
    // Back to the batch's start: the batch's own transaction is rolled back and begun again.
    // (A savepoint would do the same, but the engine then copies every page the batch touches
    // aside before changing it, to be able to go back to the savepoint.)
    // The devices' search index is brought up to date once per batch, with the batch's rows in
    // one statement, instead of by its trigger line by line (several times the import's own
    // work). A batch's rows are those above the highest number it began with: nobody else
    // inserts while its transaction writes.
    const SearchIndex *index = request.target == ImportTarget::Devices && m_db.engine() == ConnectionString::Engine::SQLite
        ? DeviceSearchIndex::of(m_db).usable()
        : nullptr;
    const QString table = ImportTargets::table(request.target);
    const QString key = QStringLiteral("devicenumber");
    qint64 keyBefore = 0;
    const auto suspendIndex = [&] {
        if (!index)
            return;
        SqlQuery highest(m_db);
        highest.setSql(QStringLiteral("select coalesce(max(devicenumber),0) from devices"));
        highest.open();
        keyBefore = highest.value(0).toLongLong();
        highest.close();
        index->suspendForInserts(m_db, table);
    };
    const auto backToBatchStart = [this, &suspendIndex] {
        m_db.rollback();
        m_db.beginTransaction();
        suspendIndex(); // the rollback put the trigger back
    };

    BulkWriteScope bulk(m_db);
    int line = first;
    while (line < total && !outcome.cancelled && !outcome.failed()) {
        const int batchStart = line;
        const int batchEnd = std::min(total, batchStart + batchSize);
        int done = batchStart; // the lines below it are in
        int failedAt = -1;
        DbError failure(QString{});
        Transaction transaction(m_db);
        try {
            suspendIndex();
            try {
                if (loader) {
                    // The same runs through the engine's own loader: a run goes in whole or,
                    // when cancelled, not at all; what is left of the batch line by line.
                    loader->beginBatch();
                    int pending = 0;
                    while (done + pending < batchEnd) {
                        if (progress && progress->cancelRequested()) {
                            outcome.cancelled = true;
                            pending = 0;
                            break;
                        }
                        csv.fieldViews(done + pending, views, unquoted);
                        converter.convert(views, run[size_t(pending)], done + pending);
                        if (++pending == LineInserter::rowsPerStatement) {
                            loader->addRun(run);
                            done += pending;
                            pending = 0;
                            if (progress)
                                progress->advance(done, total);
                        }
                    }
                    for (int k = 0; k < pending; ++k) {
                        if (progress && progress->cancelRequested()) {
                            outcome.cancelled = true;
                            break;
                        }
                        loader->add(run[size_t(k)]);
                        ++done;
                        if (progress)
                            progress->advance(done, total);
                    }
                    loader->endBatch();
                } else {
                    // Runs of lines in one statement each; what is left of the batch line by line.
                    QList<QStringList> pending;
                    while (done + pending.size() < batchEnd) {
                        if (progress && progress->cancelRequested()) {
                            outcome.cancelled = true;
                            pending.clear(); // read, not inserted: they stay out
                            break;
                        }
                        pending << csv.fields(int(done + pending.size()));
                        if (pending.size() == LineInserter::rowsPerStatement) {
                            inserter.insertMany(pending, done);
                            done += int(pending.size());
                            pending.clear();
                            if (progress)
                                progress->advance(done, total);
                        }
                    }
                    for (const QStringList &fields : std::as_const(pending)) {
                        if (progress && progress->cancelRequested()) {
                            outcome.cancelled = true;
                            break;
                        }
                        inserter.insert(fields, done);
                        ++done;
                        if (progress)
                            progress->advance(done, total);
                    }
                }
            } catch (const DbError &) {
                // A line was refused somewhere in the batch. Some engines give up the whole
                // transaction then: back to the batch's start, line by line to find it, and
                // once more up to the line before it. The driver's own insert finds it, so
                // the error reads as it always has.
                if (loader)
                    loader->abandonBatch();
                backToBatchStart();
                for (done = batchStart; done < batchEnd; ++done) {
                    try {
                        inserter.insert(csv.fields(done), done);
                    } catch (const DbError &e) {
                        failedAt = done;
                        failure = e;
                        break;
                    }
                }
                if (failedAt >= 0) {
                    backToBatchStart();
                    for (int redo = batchStart; redo < failedAt; ++redo)
                        inserter.insert(csv.fields(redo), redo);
                }
            }
            // The import's last commit waits for the disk, and with it every batch before it:
            // nothing is reported as imported that a power cut could still take away.
            if (index)
                index->resumeAfterInserts(m_db, table, key, keyBefore);
            if (batchEnd == total || outcome.cancelled || failedAt >= 0)
                bulk.restoreDurableCommits();
            transaction.commit();
        } catch (const DbError &e) {
            // The batch could not be kept: nothing of it went in; the import stops at its start.
            outcome.failedLine = csv.fileLine(batchStart);
            outcome.errorKind = e.kind();
            outcome.errorText = e.message();
            break;
        }
        outcome.inserted += done - batchStart;
        if (failedAt >= 0) {
            outcome.failedLine = csv.fileLine(failedAt);
            outcome.errorKind = failure.kind();
            outcome.errorText = failure.message();
        }
        line = done;
    }
    QString syncError;
    if (!bulk.finish(&syncError) && !outcome.failed()) {
        // Rare (the disk failed after the last commit went through), but then what went in
        // may not survive a power cut: say so instead of reporting a clean import.
        const DbError failure(syncError);
        outcome.failedLine = csv.fileLine(std::min(line, total - 1));
        outcome.errorKind = failure.kind();
        outcome.errorText = failure.message();
    }

    outcome.unreadable = tally.result(csv, first + outcome.inserted);
    if (outcome.inserted > 0) {
        if (request.target == ImportTarget::Devices)
            DeviceStore::of(m_db).announceChanged();
        else
            ChangeFeed::of(m_db).publish(ChangeFeed::contacts);
        emit rowsImported(request.target, outcome.inserted);
    }
    return outcome;
}

ImportStore::Unreadable ImportStore::unreadableValues(const CsvText &csv, const Request &request)
{
    const QList<Column> columns = columnsFor(m_db, request);
    UnreadableTally tally;
    LineConverter converter(csv, request, columns, QString(), tally);
    ImportLine line;
    std::vector<std::string_view> views;
    std::string unquoted;
    const int first = std::max(request.fromLine, 1) - 1;
    for (int index = first; index < csv.recordCount(); ++index) {
        csv.fieldViews(index, views, unquoted);
        converter.convert(views, line, index);
    }
    return tally.result(csv, csv.recordCount());
}

int ImportStore::countDuplicates(const CsvText &csv, const Request &request)
{
    const QStringList key = ImportTargets::duplicateKey(request.target);
    QList<int> indexes;
    bool anyMapped = false;
    for (const QString &field : key) {
        indexes << request.mapping.value(field, -1);
        anyMapped = anyMapped || indexes.last() >= 0;
    }
    if (!anyMapped)
        return 0;
    const QChar unit(0x1F);
    QSet<QString> existing;
    SqlQuery q(m_db);
    q.setForwardOnly(true);
    q.setSql(QStringLiteral("select %1 from %2").arg(key.join(u','), ImportTargets::table(request.target)));
    q.open();
    for (bool row = !q.eof(); row; row = q.next()) {
        QString k;
        for (int i = 0; i < key.size(); ++i)
            k += q.value(i).toString().trimmed() + unit;
        existing.insert(k);
    }
    int count = 0;
    for (int line = std::max(request.fromLine, 1) - 1; line < csv.recordCount(); ++line) {
        const QStringList fields = csv.fields(line);
        QString k;
        bool empty = true;
        for (int index : indexes) {
            const QString value = index >= 0 && index < fields.size() ? fields.at(index).trimmed() : QString();
            empty = empty && value.isEmpty();
            k += value + unit;
        }
        if (!empty && existing.contains(k))
            ++count;
    }
    return count;
}
