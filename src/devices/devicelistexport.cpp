#include "devices/devicelistexport.h"

#include "base/exportfile.h"
#include "base/jobprogress.h"
#include "db/dberror.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/fastrows.h"
#include "db/readonlystatement.h"
#include "db/sqlquery.h"
#include "db/statementwatch.h"
#include "db/titlesort.h"
#include "devices/celltext.h"
#include "devices/devicecolumns.h"
#include "devices/devicestore.h"
#include "devices/liststatement.h"
#include "devices/servicehistorystore.h"
#include "devices/valuetext.h"
#include "devices/xmlexport.h"

#include <cstring>
#include <string_view>

namespace DeviceListExport {

QString layoutSection()
{
    return QStringLiteral("TForm1");
}

QString gridName()
{
    return QStringLiteral("DBGrid1");
}

QList<CsvExport::Column> csvColumns(const QStringList &visibleFields, const Lexicon &lexicon)
{
    QList<CsvExport::Column> columns;
    for (const QString &field : visibleFields)
        columns.append({field, DeviceColumns::caption(field, lexicon)});
    return columns;
}

namespace {

QString quotedName(QString name)
{
    name.replace(u'"', QStringLiteral("\"\""));
    return u'"' + name + u'"';
}
} // namespace

ListStatement projected(const Dialect &dialect, const ListStatement &statement, const QList<CsvExport::Column> &columns)
{
    if (columns.isEmpty())
        return statement;
    QStringList names;
    for (const CsvExport::Column &c : columns)
        names << quotedName(c.field);
    ListStatement result = statement;
    const QString inner = statement.nestable();
    if (dialect.numbersByUniqueKey() && TitleSort::hasOrderBy(inner, dialect.lexerDialect())) {
        // An engine that numbers rows by their keys (SQL Server) keeps no order of a derived
        // table in the select over it: the rows are numbered in the statement's order, and
        // the outer select follows that number.
        result.sql = QStringLiteral("select ") + names.join(u',') + QStringLiteral(" from (\n")
                     + dialect.numberedRows(inner) + QStringLiteral("\n) kx_rows order by kx_rownumber");
    } else {
        result.sql = QStringLiteral("select ") + names.join(u',') + QStringLiteral(" from (\n")
                     + dialect.derivedTable(inner) + QStringLiteral("\n) kx_rows");
    }
    return result;
}

namespace {
// Thrown from inside the writer when the caller cancels; the half-written file is dropped.
struct ExportCancelled
{
};

Outcome writeWhole(const QString &path, int total, JobProgress *progress,
                   const std::function<void(QIODevice &, const std::function<void(int)> &)> &write)
{
    Outcome outcome;
    const auto onRow = [&](int row) {
        if (!progress)
            return;
        progress->advance(row, total);
        if (progress->cancelRequested())
            throw ExportCancelled();
    };
    try {
        if (!writeFileWhole(path, [&](QIODevice &file) { write(file, onRow); }, &outcome.error))
            outcome.result = Outcome::Result::Failed;
    } catch (const ExportCancelled &) {
        outcome.result = Outcome::Result::Cancelled;
    }
    return outcome;
}

// A statement the engine gave up because the person cancelled is no failure.
Outcome failure(const DbError &e, const JobProgress *progress)
{
    if (progress && progress->cancelRequested())
        return {Outcome::Result::Cancelled, {}, {}};
    return {Outcome::Result::Failed, e.message(), e.kind()};
}

// Rows gathered as UTF-8 and handed to the file in large pieces.
class Output
{
public:
    explicit Output(QIODevice &file) : m_file(file) { m_buffer.reserve(bufferSize + 4096); }
    QByteArray &buffer() { return m_buffer; }
    void rowDone()
    {
        if (m_buffer.size() >= bufferSize)
            flush();
    }
    void flush()
    {
        // A short write is written on: the next attempt meets the error (a full disk) and the
        // device records it, so the export fails instead of keeping a cut file.
        qsizetype done = 0;
        while (done < m_buffer.size()) {
            const qint64 written = m_file.write(m_buffer.constData() + done, m_buffer.size() - done);
            if (written <= 0)
                break;
            done += written;
        }
        m_buffer.resize(0);
    }

private:
    static constexpr qsizetype bufferSize = 256 * 1024;
    QIODevice &m_file;
    QByteArray m_buffer;
};

// The column of `rows` with this name, compared as the driver's record compares names.
int columnNamed(const FastRows &rows, const QString &field)
{
    for (int i = 0; i < rows.columnCount(); ++i)
        if (rows.columnName(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Appends a value with its quotes doubled, a run at a time.
void appendCsvEscaped(QByteArray &out, std::string_view value)
{
    const char *p = value.data();
    const char *const end = p + value.size();
    while (const auto *quote = static_cast<const char *>(memchr(p, '"', size_t(end - p)))) {
        out.append(p, quote - p + 1);
        out += '"';
        p = quote + 1;
    }
    out.append(p, end - p);
}

// Doubles the quotes in out[from..] (a value just written from its fields: rarely any).
void doubleQuotes(QByteArray &out, qsizetype from)
{
    if (!memchr(out.constData() + from, '"', size_t(out.size() - from)))
        return;
    const QByteArray value = out.mid(from);
    out.truncate(from);
    appendCsvEscaped(out, {value.constData(), size_t(value.size())});
}

// Whether the UTF-8 bytes at `p` need more than copying: markup, or what XML 1.0 cannot hold
// (control characters other than tab and line breaks, U+FFFE, U+FFFF), written as U+FFFD as
// the driver path does.
int specialAt(const char *p, const char *end)
{
    const auto c = static_cast<unsigned char>(*p);
    if (c == '&' || c == '<' || c == '>')
        return 1;
    if (c < 0x20)
        return c != 0x09 && c != 0x0A && c != 0x0D ? 1 : 0;
    if (c == 0xEF && end - p >= 3 && static_cast<unsigned char>(p[1]) == 0xBF
        && (static_cast<unsigned char>(p[2]) == 0xBE || static_cast<unsigned char>(p[2]) == 0xBF))
        return 3;
    return 0;
}

// Appends a value with its markup escaped, plain runs in one piece.
void appendXmlEscaped(QByteArray &out, std::string_view value)
{
    const char *run = value.data();
    const char *const end = run + value.size();
    for (const char *p = run; p < end;) {
        const int special = specialAt(p, end);
        if (special == 0) {
            ++p;
            continue;
        }
        out.append(run, p - run);
        if (*p == '&')
            out.append("&amp;", 5);
        else if (*p == '<')
            out.append("&lt;", 4);
        else if (*p == '>')
            out.append("&gt;", 4);
        else
            out.append("\xEF\xBF\xBD", 3);
        p += special;
        run = p;
    }
    out.append(run, end - run);
}

// Escapes out[from..] (a value just written from its fields: rarely anything to escape).
void escapeMarkup(QByteArray &out, qsizetype from)
{
    const char *p = out.constData() + from;
    const char *const end = out.constData() + out.size();
    while (p < end && specialAt(p, end) == 0)
        ++p;
    if (p == end)
        return;
    const QByteArray value = out.mid(from);
    out.truncate(from);
    appendXmlEscaped(out, {value.constData(), size_t(value.size())});
}

// The CSV file as CsvExport writes it, from rows read straight from the engine.
void writeCsvRows(FastRows &rows, const QList<CsvExport::Column> &columns, const ValueText &text, QIODevice &file,
                  const std::function<void(int)> &progress)
{
    Output output(file);
    QByteArray &out = output.buffer();
    out += "\xEF\xBB\xBF";
    QStringList captions;
    QList<int> indexes;
    QList<CellText::Kind> kinds;
    for (const CsvExport::Column &c : columns) {
        captions << c.caption;
        const int index = columnNamed(rows, c.field);
        indexes << index;
        kinds << (index >= 0 ? CellText::kindOf(rows.columnName(index)) : CellText::Kind::Plain);
    }
    out += (captions.join(u';') + QStringLiteral("\r\n")).toUtf8();
    const CellText cells(text);
    for (int row = 0; rows.next(); ++row) {
        for (qsizetype c = 0; c < indexes.size(); ++c) {
            const int index = indexes.at(c);
            if (index >= 0 && kinds.at(c) == CellText::Kind::Plain && rows.type(index) == FastRows::Type::Text) {
                // Text goes over as stored, its quotes doubled on the way.
                out += '"';
                appendCsvEscaped(out, rows.bytes(index));
                out += '"';
            } else if (index >= 0) {
                const qsizetype quote = out.size();
                out += '"';
                if (cells.append(out, rows, index, kinds.at(c))) {
                    doubleQuotes(out, quote + 1);
                    out += '"';
                } else {
                    out.truncate(quote);
                }
            }
            out += ';';
        }
        out += "\r\n";
        output.rowDone();
        if (progress)
            progress(row);
    }
    output.flush();
}

// The XML file as XmlExport writes it; `rows` already stands on its first row.
void writeXmlRows(FastRows &rows, const ValueText &text, QIODevice &file, const std::function<void(int)> &progress)
{
    Output output(file);
    QByteArray &out = output.buffer();
    const QByteArray root(XmlExport::rootElement);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + root + ">\r\n";
    QList<QByteArray> opening;
    QList<QByteArray> closing;
    QList<CellText::Kind> kinds;
    for (int i = 0; i < rows.columnCount(); ++i) {
        const QByteArray name = rows.columnName(i).toUtf8();
        opening << '<' + name + '>';
        closing << "</" + name + ">\r\n";
        kinds << CellText::kindOf(rows.columnName(i));
    }
    const CellText cells(text);
    int row = 0;
    do {
        out += "<device>\r\n";
        for (qsizetype i = 0; i < opening.size(); ++i) {
            out += opening.at(i);
            if (kinds.at(i) == CellText::Kind::Plain && rows.type(int(i)) == FastRows::Type::Text) {
                appendXmlEscaped(out, rows.bytes(int(i)));
            } else {
                const qsizetype from = out.size();
                cells.append(out, rows, int(i), kinds.at(i));
                escapeMarkup(out, from);
            }
            out += closing.at(i);
        }
        out += "</device>\r\n";
        output.rowDone();
        if (progress)
            progress(row);
        ++row;
    } while (rows.next());
    out += "</" + root + ">\r\n";
    output.flush();
}

// Whether to read the fast way; a statement the fast reader cannot take (a column of a kind
// it does not know) goes the driver's way.
bool readsFast(Database &db, const ListStatement &statement)
{
    return FastRows::supports(db, !statement.textParameters.isEmpty());
}

bool isUnsupported(const DbError &e)
{
    return e.kind() == QLatin1String("Unsupported");
}
} // namespace

Outcome writeCsv(Database &db, const ListStatement &statement, const QList<CsvExport::Column> &columns,
                 const ValueText &text, const QString &path, int total, JobProgress *progress)
{
    const ListStatement reduced = projected(db.dialect(), statement, columns);
    const StatementWatch watch(db, progress);
    try {
        // Nothing that writes is run: the stricter check first, then the fast reader (which
        // reads inside a read-only transaction itself), else the driver inside one.
        ReadOnlyStatement::check(db, statement.sql);
        // A join may give two columns one name (devices and contacts both have "note"): naming
        // such a column in the projection is ambiguous on some engines, so the rows are then
        // read whole and each column taken by its first occurrence, as the XML export does.
        QStringList fields;
        {
            const ReadOnlyStatement readOnly(db, statement.sql, ReadOnlyStatement::AlreadyChecked{});
            fields = DeviceStore::of(db).fieldsOf(statement);
        }
        bool duplicates = false;
        for (int i = 0; i < fields.size() && !duplicates; ++i)
            duplicates = fields.mid(i + 1).contains(fields.at(i), Qt::CaseInsensitive);
        if (!duplicates && readsFast(db, reduced)) {
            try {
                FastRows rows(db, reduced.sql, reduced.textParameters);
                return writeWhole(path, total, progress, [&](QIODevice &file, const std::function<void(int)> &onRow) {
                    writeCsvRows(rows, columns, text, file, onRow);
                });
            } catch (const DbError &e) {
                if (!isUnsupported(e))
                    throw;
            }
        }
        const ReadOnlyStatement readOnly(db, statement.sql);
        SqlQuery query(db);
        (duplicates ? statement : reduced).applyTo(query);
        query.setForwardOnly(true);
        query.open();
        const Outcome outcome =
            writeWhole(path, total, progress, [&](QIODevice &file, const std::function<void(int)> &onRow) {
                CsvExport::write(query, columns, text, file, onRow);
            });
        query.close();
        return outcome;
    } catch (const DbError &e) {
        return failure(e, progress);
    }
}

Outcome writeXml(Database &db, const ListStatement &statement, const ValueText &text, const QString &path, int total,
                 JobProgress *progress, bool withHistory)
{
    const StatementWatch watch(db, progress);
    try {
        ReadOnlyStatement::check(db, statement.sql);
        if (!withHistory && readsFast(db, statement)) {
            try {
                FastRows rows(db, statement.sql, statement.textParameters);
                if (!rows.next())
                    return {Outcome::Result::EmptyList, {}, {}};
                return writeWhole(path, total, progress, [&](QIODevice &file, const std::function<void(int)> &onRow) {
                    writeXmlRows(rows, text, file, onRow);
                });
            } catch (const DbError &e) {
                if (!isUnsupported(e))
                    throw;
            }
        }
        // Read before the list opens: the list is read forward while the file is written.
        QHash<qint64, QList<ServiceRecord>> history;
        if (withHistory)
            history = ServiceHistoryStore::of(db).everything();
        const auto rowEnd = [&](const QVariant &number) {
            QString block = QStringLiteral("<servicehistory>\r\n");
            for (const ServiceRecord &r : history.value(number.toLongLong())) {
                block += QStringLiteral("<service>\r\n");
                const std::pair<const char *, QVariant> fields[] = {
                    {"donedate", r.done}, {"technician", r.technician}, {"note", r.note},
                    {"nextdate", r.nextdate.isValid() ? QVariant(r.nextdate) : QVariant()}, {"recordedby", r.recordedBy}};
                for (const auto &[name, value] : fields)
                    block += QStringLiteral("<%1>%2</%1>\r\n").arg(QLatin1String(name), XmlExport::escaped(text.format(value)));
                block += QStringLiteral("</service>\r\n");
            }
            return block + QStringLiteral("</servicehistory>\r\n");
        };
        const ReadOnlyStatement readOnly(db, statement.sql);
        SqlQuery query(db);
        statement.applyTo(query);
        query.setForwardOnly(true);
        query.open();
        if (query.isEmpty())
            return {Outcome::Result::EmptyList, {}, {}};
        const Outcome outcome =
            writeWhole(path, total, progress, [&](QIODevice &file, const std::function<void(int)> &onRow) {
                XmlExport::write(query, text, file, onRow,
                                 withHistory ? std::function<QString(const QVariant &)>(rowEnd) : nullptr);
            });
        query.close();
        return outcome;
    } catch (const DbError &e) {
        return failure(e, progress);
    }
}

} // namespace DeviceListExport
