#include "db/searchindex.h"
#include "base/jobprogress.h"

#include "db/database.h"
#include "db/dberror.h"
#include "db/sqlquery.h"

bool SearchIndex::foldsAlike(QChar c)
{
    // ASCII and the Latin letters with diacritics (Czech, Slovak, German, Polish ...) fold to
    // one lower-case letter in both. Elsewhere the index's Unicode tables may be older than
    // the program's, so such a character only splits a run.
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u >= 0x20;
    return u >= 0xC0 && u <= 0x24F && u != 0x130 && u != 0x131 && u != 0x149 && !(u >= 0x1C4 && u <= 0x1CC)
        && !(u >= 0x1F1 && u <= 0x1F3);
}

QStringList SearchIndex::pieces(const QString &word)
{
    QStringList result;
    QString run;
    const auto flush = [&] {
        if (run.size() >= shortestPiece)
            result << run;
        run.clear();
    };
    for (const QChar c : word) {
        if (c == u'%' || c == u'_' || !foldsAlike(c))
            flush();
        else
            run += c;
    }
    flush();
    return result;
}

namespace {
// Shows how far the build is; false when it is to stop.
bool keepsGoing(JobProgress *progress, qint64 done, qint64 total)
{
    if (!progress)
        return true;
    progress->advance(done, total);
    return !progress->cancelRequested();
}
} // namespace

namespace {

QString ftsTable(const QString &table)
{
    return table + QStringLiteral("_search");
}

QString selectColumns(const QString &key, const QStringList &columns, const QString &prefix = QString())
{
    QStringList list{prefix + key};
    for (const QString &c : columns)
        list << prefix + c;
    return list.join(u',');
}

// The columns `table` has, in table order (SQLite).
QStringList sqliteColumnsOf(Database &db, const QString &table)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("select name from pragma_table_info(:ptable) order by cid"));
    q.bindText(QStringLiteral("ptable"), table);
    q.open();
    QStringList names;
    for (bool row = q.first(); row; row = q.next())
        names << q.value(0).toString().toLower();
    return names;
}

QStringList lowered(const QStringList &list)
{
    QStringList result;
    for (const QString &s : list)
        result << s.toLower();
    return result;
}

} // namespace

// SQLite: a full-text table with the trigram tokenizer holding every column of each row in
// the text form the search compares (the row's key as its rowid), kept current by triggers
// in the database itself, so every program that writes the file keeps it current. The table
// keeps its own copy of the values: a removal then needs nothing but the key, whichever
// trigger of the table runs first.
class SqliteSearchIndex : public SearchIndex
{
public:
    State state(Database &db, const QString &table, const QStringList &columns) const override
    {
        const QStringList indexed = sqliteColumnsOf(db, ftsTable(table));
        if (indexed.isEmpty())
            return State::Missing;
        // The three triggers are named <table>_search_ai, _au and _ad.
        SqlQuery q(db);
        q.setSql(QStringLiteral("select count(*) from sqlite_master where type='trigger' and name in (:pi,:pu,:pd)"));
        q.bindText(QStringLiteral("pi"), ftsTable(table) + QStringLiteral("_ai"));
        q.bindText(QStringLiteral("pu"), ftsTable(table) + QStringLiteral("_au"));
        q.bindText(QStringLiteral("pd"), ftsTable(table) + QStringLiteral("_ad"));
        q.open();
        if (q.value(0).toInt() != 3)
            return State::Stale;
        for (const QString &c : lowered(columns))
            if (!indexed.contains(c))
                return State::Stale;
        return State::Current;
    }

    bool build(Database &db, const QString &table, const QString &key, const QStringList &columns,
               JobProgress *progress, QString *) const override
    {
        QStringList indexed;
        for (const QString &c : columns)
            if (c.compare(key, Qt::CaseInsensitive) != 0)
                indexed << c;
        const QString fts = ftsTable(table);
        const QString all = selectColumns(key, indexed);
        const QString fill = QStringLiteral("insert into ") + fts + QStringLiteral("(rowid,") + all
            + QStringLiteral(") select ") + key + u',' + all + QStringLiteral(" from ") + table + QStringLiteral(" where ") + key;
        Transaction transaction(db);
        dropIn(db, table);
        // The key is indexed too: the search compares its text form like any other column.
        db.execute(QStringLiteral("create virtual table ") + fts + QStringLiteral(" using fts5(") + all
                   + QStringLiteral(", tokenize='trigram')"));
        createInsertTrigger(db, table, key, all);
        const QString refresh = refreshOf(table, key, all);
        const QString forget = QStringLiteral("delete from ") + fts + QStringLiteral(" where rowid=");
        db.execute(QStringLiteral("create trigger ") + fts + QStringLiteral("_au after update on ") + table
                   + QStringLiteral(" begin ") + forget + QStringLiteral("old.") + key + u';' + refresh
                   + QStringLiteral(" end"));
        db.execute(QStringLiteral("create trigger ") + fts + QStringLiteral("_ad after delete on ") + table
                   + QStringLiteral(" begin ") + forget + QStringLiteral("old.") + key + QStringLiteral("; end"));

        SqlQuery count(db);
        count.setSql(QStringLiteral("select count(*), coalesce(min(") + key + QStringLiteral("),0), coalesce(max(") + key
                     + QStringLiteral("),0) from ") + table);
        count.open();
        const qint64 total = count.value(0).toLongLong();
        const qint64 lowest = count.value(1).toLongLong();
        const qint64 highest = count.value(2).toLongLong();
        count.close();
        // Slices of the key range, so the progress moves and each statement stays short.
        constexpr qint64 slice = 20000;
        SqlQuery insert(db);
        qint64 rows = 0;
        if (!keepsGoing(progress, 0, total))
            return false;
        for (qint64 from = lowest; total > 0 && from <= highest; from += slice) {
            insert.setSql(fill + QStringLiteral(" between :pfrom and :pto"));
            insert.bindInt64(QStringLiteral("pfrom"), from);
            insert.bindInt64(QStringLiteral("pto"), from + slice - 1);
            insert.execute();
            rows += insert.rowsAffected();
            if (!keepsGoing(progress, rows, total))
                return false;
        }
        transaction.commit();
        return true;
    }

    void drop(Database &db, const QString &table) const override
    {
        Transaction transaction(db);
        dropIn(db, table);
        transaction.commit();
    }

    // Only the insert trigger goes: a run of inserts changes and deletes nothing.
    void suspendForInserts(Database &db, const QString &table) const override
    {
        db.execute(QStringLiteral("drop trigger if exists ") + ftsTable(table) + QStringLiteral("_ai"));
    }

    void resumeAfterInserts(Database &db, const QString &table, const QString &key, qint64 keyBefore) const override
    {
        // The index's own columns: the key's text first, then the table's columns it covers.
        const QString fts = ftsTable(table);
        const QString all = sqliteColumnsOf(db, fts).join(u',');
        SqlQuery insert(db);
        insert.setSql(QStringLiteral("insert into ") + fts + QStringLiteral("(rowid,") + all + QStringLiteral(") select ") + key
                      + u',' + all + QStringLiteral(" from ") + table + QStringLiteral(" where ") + key
                      + QStringLiteral(">:pbefore"));
        insert.bindInt64(QStringLiteral("pbefore"), keyBefore);
        insert.execute();
        db.execute(QStringLiteral("drop trigger if exists ") + fts + QStringLiteral("_ai"));
        createInsertTrigger(db, table, key, all);
    }

    void compact(Database &db, const QString &table) const override
    {
        // Every segment of the index merged into one, what deletes left behind dropped.
        if (sqliteColumnsOf(db, ftsTable(table)).isEmpty())
            return;
        const QString fts = ftsTable(table);
        db.execute(QStringLiteral("insert into ") + fts + u'(' + fts + QStringLiteral(") values('optimize')"));
    }

    QString candidates(const QString &table, const QString &key, const QStringList &words,
                       QList<QPair<QString, QString>> *parameters) const override
    {
        QStringList phrases;
        for (const QString &word : words)
            for (QString piece : pieces(word))
                phrases << u'"' + piece.replace(u'"', QStringLiteral("\"\"")) + u'"';
        if (phrases.isEmpty())
            return QString();
        phrases.removeDuplicates();
        parameters->append({QStringLiteral("kxindex"), phrases.join(QStringLiteral(" AND "))});
        const QString fts = ftsTable(table);
        return key + QStringLiteral(" in (select rowid from ") + fts + QStringLiteral(" where ") + fts
            + QStringLiteral(" match :kxindex)");
    }

private:
    // What the triggers run for a row that is new or changed: its values into the index.
    static QString refreshOf(const QString &table, const QString &key, const QString &all)
    {
        return QStringLiteral("insert into ") + ftsTable(table) + QStringLiteral("(rowid,") + all + QStringLiteral(") select ")
            + key + u',' + all + QStringLiteral(" from ") + table + QStringLiteral(" where ") + key + QStringLiteral("=new.")
            + key + QStringLiteral(";");
    }

    static void createInsertTrigger(Database &db, const QString &table, const QString &key, const QString &all)
    {
        const QString fts = ftsTable(table);
        db.execute(QStringLiteral("create trigger ") + fts + QStringLiteral("_ai after insert on ") + table
                   + QStringLiteral(" begin delete from ") + fts + QStringLiteral(" where rowid=new.") + key + u';'
                   + refreshOf(table, key, all) + QStringLiteral(" end"));
    }

    static void dropIn(Database &db, const QString &table)
    {
        const QString fts = ftsTable(table);
        for (const char *suffix : {"_ai", "_au", "_ad"})
            db.execute(QStringLiteral("drop trigger if exists ") + fts + QString::fromLatin1(suffix));
        db.execute(QStringLiteral("drop table if exists ") + fts);
    }
};

// PostgreSQL: a GIN index of pg_trgm over one text made of the row's columns. Date and time
// columns stay out of it: their text form depends on the session's DateStyle, which an index
// cannot. So the index serves only a word that no date's text can hold, one with a character
// that never stands in a date ("2024-01-05 00:00:00", "BC", "infinity").
class PostgresSearchIndex : public SearchIndex
{
public:
    State state(Database &db, const QString &table, const QStringList &columns) const override
    {
        SqlQuery q(db);
        q.setSql(QStringLiteral("select pg_get_functiondef(p.oid) from pg_proc p join pg_namespace n on n.oid=p.pronamespace "
                                "where p.proname=:pname and n.nspname=current_schema()"));
        q.bindText(QStringLiteral("pname"), textFunction(table));
        q.open();
        if (q.isEmpty())
            return State::Missing;
        const QString definition = q.value(0).toString();
        q.setSql(QStringLiteral("select count(*) from pg_indexes where schemaname=current_schema() and indexname=:pname"));
        q.bindText(QStringLiteral("pname"), indexName(table));
        q.open();
        if (q.value(0).toInt() != 1)
            return State::Stale;
        // Every column that is not a date must be in the function's text.
        const QStringList dates = dateColumns(db, table);
        for (const QString &c : lowered(columns))
            if (!dates.contains(c) && !definition.contains(QStringLiteral("cast(r.") + c + QStringLiteral(" as text)")))
                return State::Stale;
        return State::Current;
    }

    bool build(Database &db, const QString &table, const QString &, const QStringList &columns,
               JobProgress *progress, QString *why) const override
    {
        if (!keepsGoing(progress, 0, 1))
            return false;
        // The extension may be refused (no right to create it, or not installed): the search
        // then reads every row, as it always did.
        try {
            Transaction transaction(db);
            db.execute(QStringLiteral("create extension if not exists pg_trgm"));
            transaction.commit();
        } catch (const DbError &error) {
            if (why)
                *why = error.message();
            return false;
        }
        const QStringList dates = dateColumns(db, table);
        QStringList parts;
        for (const QString &c : lowered(columns))
            if (!dates.contains(c))
                parts << QStringLiteral("coalesce(cast(r.") + c + QStringLiteral(" as text),'')");
        Transaction transaction(db);
        dropIn(db, table);
        // Immutable: it reads only columns whose text form no session setting changes.
        db.execute(QStringLiteral("create function ") + textFunction(table) + QStringLiteral("(r ") + table
                   + QStringLiteral(") returns text language sql immutable parallel safe as $kx$ select ")
                   + parts.join(QStringLiteral(" || ' ' || ")) + QStringLiteral(" $kx$"));
        db.execute(QStringLiteral("create index ") + indexName(table) + QStringLiteral(" on ") + table
                   + QStringLiteral(" using gin (") + textFunction(table) + u'(' + table + QStringLiteral(") gin_trgm_ops)"));
        transaction.commit();
        db.execute(QStringLiteral("analyze ") + table);
        keepsGoing(progress, 1, 1);
        return true;
    }

    void drop(Database &db, const QString &table) const override
    {
        Transaction transaction(db);
        dropIn(db, table);
        transaction.commit();
    }

    // The server's VACUUM, which the compaction runs, also empties the index's list of
    // pending entries; a REINDEX would hold the table for as long as the build takes.
    void compact(Database &, const QString &) const override {}

    QString candidates(const QString &table, const QString &, const QStringList &words,
                       QList<QPair<QString, QString>> *parameters) const override
    {
        QStringList conditions;
        for (const QString &word : words) {
            const QStringList found = pieces(word);
            bool servable = false;
            for (const QString &piece : found)
                for (const QChar c : piece)
                    if (!QStringLiteral("0123456789-:. +BCbcinftyINFTY").contains(c))
                        servable = true;
            if (!servable)
                continue;
            const QString name = QStringLiteral("kxindex%1").arg(parameters->size());
            parameters->append({name, u'%' + word + u'%'});
            conditions << textFunction(table) + u'(' + table + QStringLiteral(") ilike :") + name
                    + QStringLiteral(" escape ''");
        }
        return conditions.join(QStringLiteral(" and "));
    }

private:
    static QString textFunction(const QString &table) { return table + QStringLiteral("_search_text"); }
    static QString indexName(const QString &table) { return table + QStringLiteral("_search"); }

    static QStringList dateColumns(Database &db, const QString &table)
    {
        SqlQuery q(db);
        q.setSql(QStringLiteral("select lower(column_name) from information_schema.columns where table_schema=current_schema() "
                                "and lower(table_name)=lower(:ptable) and (data_type like 'timestamp%' or data_type like 'date%' "
                                "or data_type like 'time%' or data_type='interval')"));
        q.bindText(QStringLiteral("ptable"), table);
        q.open();
        QStringList names;
        for (bool row = q.first(); row; row = q.next())
            names << q.value(0).toString();
        return names;
    }

    static void dropIn(Database &db, const QString &table)
    {
        db.execute(QStringLiteral("drop index if exists ") + indexName(table));
        db.execute(QStringLiteral("drop function if exists ") + textFunction(table) + u'(' + table + u')');
    }
};

const SearchIndex *sqliteSearchIndex()
{
    static const SqliteSearchIndex index;
    return &index;
}

const SearchIndex *postgresSearchIndex()
{
    static const PostgresSearchIndex index;
    return &index;
}
