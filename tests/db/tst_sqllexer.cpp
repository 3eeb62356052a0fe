/*
 * Runs SQL texts through SqlLexer in the SQLite, PostgreSQL and SQL Server dialects and checks
 * three things: how many statements each dialect sees, which tokens come out as parameters and
 * quoted names, and which texts ReadOnlyStatement::textRefusal refuses and why. statementCount
 * turns a lexer result into one number and uses -1 for a text that ends unclosed, so one integer
 * column can hold both outcomes. Each test slot reads the rows that its _data partner adds, and Qt
 * Test runs the slot once per row.
 */
#include "db/readonlystatement.h"
#include "db/sqllexer.h"
#include "support/refusals.h"

#include <QtTest>

// Statement ends as each engine reads them: a text the guard takes for one statement must be
// one statement to the engine that runs it.
class TestSqlLexer : public QObject
{
    Q_OBJECT

private slots:
    void statementsAsEachEngineReadsThem_data();
    void statementsAsEachEngineReadsThem();
    void parametersAndNames_data();
    void parametersAndNames();
    void guardTakesOneQueryOnly_data();
    void guardTakesOneQueryOnly();
};

namespace {
using Dialect = SqlLexer::Dialect;
// A statement count is a size and cannot be negative, so -1 cannot be mistaken for a real count.
constexpr int unclosed = -1;

int statementCount(const QString &sql, Dialect dialect)
{
    const SqlLexer lexer(dialect);
    // endsUnclosed is checked first, so a text left open yields -1 and never the number of pieces
    // that statements() happens to split it into.
    return lexer.endsUnclosed(sql) ? unclosed : int(lexer.statements(sql).size());
}
} // namespace

// Each row gives the expected count for SQLite, PostgreSQL and SQL Server, in that column order.
// Counts differ only where the dialects read quotes, dollars or comments differently.
void TestSqlLexer::statementsAsEachEngineReadsThem_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("sqlite");
    QTest::addColumn<int>("postgres");
    QTest::addColumn<int>("sqlServer");
    // A "$" inside a name continues the name; after a number or a blank it may open a string.
    QTest::newRow("dollar after a letter") << "select 1 as a$b$; commit; delete from devices; select 1 as c$b$" << 4 << 4 << 4;
    // In PostgreSQL, "$b$" after the digit 1 opens a dollar string that closes at the last "$b$",
    // which hides both semicolons and leaves 1 statement. The other two dialects split at each
    // semicolon, giving 3.
    QTest::newRow("dollar after a digit") << "select 1$b$; delete from devices; $b$" << 3 << 1 << 3;
    // In PostgreSQL, "a1$b$" is one name. The final "$b$" follows a blank, so it opens a dollar
    // string that never closes, and the result is -1.
    QTest::newRow("dollar inside a name with digits") << "select a1$b$; delete from devices; $b$" << 3 << unclosed << 3;
    // The empty tag "$$" still opens and closes a dollar string in PostgreSQL, so the semicolon
    // between the two "$$" does not split there.
    QTest::newRow("empty dollar tag") << "select $$;$$" << 2 << 1 << 2;
    // A dollar string closes only at its own tag: the inner "$$" leaves "$tag$" open, so the
    // semicolon stays inside it.
    QTest::newRow("dollar tag with a shorter one inside") << "select $tag$ a $$ ; $tag$" << 2 << 1 << 2;
    QTest::newRow("unclosed dollar string") << "select $q$ ; delete from devices" << 2 << unclosed << 2;
    QTest::newRow("quote inside a comment") << "select /* it's; */ 1" << 1 << 1 << 1;
    QTest::newRow("quote inside a line comment") << "select 'a;b' -- ';\n; select 2" << 2 << 2 << 2;
    QTest::newRow("comment inside a string") << "select '/* ; */' ; select 2" << 2 << 2 << 2;
    QTest::newRow("nested comments") << "select /* /* */ ; */ 1" << 2 << 1 << 1;
    // In PostgreSQL's E'' string the backslash escapes the quote, so the string runs to the quote
    // after "--" and there is 1 statement. Elsewhere '\' closes at once, and the trailing "--'" is
    // only a comment, so it adds no statement.
    QTest::newRow("escape string") << "select E'\\'; delete from devices; --'" << 2 << 1 << 2;
    // A trailing "; " with nothing after it adds no statement.
    QTest::newRow("doubled quotes") << "select 'it''s; fine', \"a;\"\"b\" from t; " << 1 << 1 << 1;
    QTest::newRow("national string") << "select N'a;b'" << 1 << 1 << 1;
    // Square brackets quote a name in SQLite and SQL Server only. PostgreSQL splits at the
    // semicolon inside them.
    QTest::newRow("bracketed name") << "select [a;b] from t" << 1 << 2 << 1;
    // Only SQL Server reads "]]" as an escaped bracket, giving the name "a];b" and then one split
    // at "x; y". The other dialects close the name at the first "]".
    QTest::newRow("doubled bracket") << "select [a]];b] x; y" << 3 << 3 << 2;
    // Backquotes quote a name in SQLite only.
    QTest::newRow("backquoted name") << "select `a;b`" << 1 << 2 << 2;
    // Empty statements between repeated semicolons are not counted.
    QTest::newRow("semicolons in strings only") << "select ';', ';;' ;;; " << 1 << 1 << 1;
    QTest::newRow("unclosed string") << "select 'unterminated; delete from devices" << unclosed << unclosed << unclosed;
    QTest::newRow("unclosed name") << "select \"a; delete from devices" << unclosed << unclosed << unclosed;
    QTest::newRow("unclosed comment") << "select 1 /* ; delete from devices" << unclosed << unclosed << unclosed;
    // "::" casts and ":p" parameters do not affect where statements split.
    QTest::newRow("casts and parameters") << "select x::text, :p; select :q" << 2 << 2 << 2;
    // A text holding only comments and a semicolon counts as 0 statements, not 1.
    QTest::newRow("nothing but comments") << "-- a\n/* b */ ;" << 0 << 0 << 0;
}

void TestSqlLexer::statementsAsEachEngineReadsThem()
{
    QFETCH(QString, sql);
    QFETCH(int, sqlite);
    QFETCH(int, postgres);
    QFETCH(int, sqlServer);
    // The same text is checked in all three dialects, so a row fails if any one dialect reads it
    // differently from what is expected.
    QCOMPARE(statementCount(sql, Dialect::SQLite), sqlite);
    QCOMPARE(statementCount(sql, Dialect::PostgreSQL), postgres);
    QCOMPARE(statementCount(sql, Dialect::SqlServer), sqlServer);
}

void TestSqlLexer::parametersAndNames_data()
{
    QTest::addColumn<int>("dialect");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("parameters");
    // Names are compared after SqlLexer::unquoted, which strips the quotes and collapses doubled
    // quote characters.
    QTest::addColumn<QStringList>("names"); // quoted names, unquoted
    // SQLite reports ":a", "$b", "@c" and "?1" as parameters, but not ":no" inside a string.
    // "[x]]y]" gives the name "x" because the bracket closes at the first "]". The doubled
    // backquote in `q``r` collapses to one.
    QTest::newRow("sqlite") << int(Dialect::SQLite) << "select :a, $b, @c, ?1, [x]]y], `q``r` from t where u=':no'"
                            << QStringList{":a", "$b", "@c", "?1"} << QStringList{"x", "q`r"};
    // PostgreSQL reports ":a" and "$1" but not the "::" of a cast or the ":no" inside a dollar
    // string. "n""m" unquotes to n"m.
    QTest::newRow("postgresql") << int(Dialect::PostgreSQL) << "select :a, $1, x::int, \"n\"\"m\" from t where u=$$:no$$"
                                << QStringList{":a", "$1"} << QStringList{"n\"m"};
    // For SQL Server only ":a" is expected as a parameter: "@v", "#t" and the text inside N':no'
    // are not. The doubled bracket unquotes to "x]y".
    QTest::newRow("sql server") << int(Dialect::SqlServer) << "select :a, @v, [x]]y] from #t where u=N':no'"
                                << QStringList{":a"} << QStringList{"x]y"};
}

void TestSqlLexer::parametersAndNames()
{
    QFETCH(int, dialect);
    QFETCH(QString, sql);
    QFETCH(QStringList, parameters);
    QFETCH(QStringList, names);
    QStringList foundParameters, foundNames;
    // Tokens of other kinds are ignored. Parameters are compared by their raw source text and
    // names by their unquoted value, both in source order.
    for (const SqlLexer::Token &t : SqlLexer(Dialect(dialect)).tokens(sql)) {
        if (t.kind == SqlLexer::Kind::Parameter)
            foundParameters << sql.mid(t.start, t.length);
        else if (t.kind == SqlLexer::Kind::QuotedName)
            foundNames << SqlLexer::unquoted(sql, t);
    }
    QCOMPARE(foundParameters, parameters);
    QCOMPARE(foundNames, names);
}

void TestSqlLexer::guardTakesOneQueryOnly_data()
{
    QTest::addColumn<int>("dialect");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("refused"); // part of the reason; empty: accepted
    const int pg = int(Dialect::PostgreSQL);
    const int ms = int(Dialect::SqlServer);
    const int lite = int(Dialect::SQLite);
    // The expected reasons come from messageHead for each refusal kind, and the test slot matches
    // them by containment, not by full text.
    const QString more = messageHead(ReadOnlyStatement::MoreStatements);
    const QString query = messageHead(ReadOnlyStatement::QueryOnly);
    // The same four-statement text is refused as more than one statement in every dialect, because
    // each dialect counts 4 in the first test.
    QTest::newRow("pg exploit") << pg << "select 1 as a$b$; commit; delete from devices; select 1 as c$b$" << more;
    QTest::newRow("sqlite exploit") << lite << "select 1 as a$b$; commit; delete from devices; select 1 as c$b$" << more;
    QTest::newRow("sql server exploit") << ms << "select 1 as a$b$; commit; delete from devices; select 1 as c$b$" << more;
    // These rows are single statements, but none of them is a query, so the reason expected is the
    // query-only one.
    QTest::newRow("pg commit") << pg << "commit" << query;
    QTest::newRow("pg end") << pg << "end" << query;
    QTest::newRow("pg read write") << pg << "set transaction read write" << query;
    QTest::newRow("pg do") << pg << "do $$ begin delete from devices; end $$" << query;
    QTest::newRow("pg copy") << pg << "copy (select 1) to program 'touch /tmp/x'" << query;
    // In these rows the reason must name the refused function. Quoting the name, as in the next
    // row, must not hide it.
    QTest::newRow("pg terminate") << pg << "select pg_terminate_backend(pid) from pg_stat_activity" << "pg_terminate_backend";
    QTest::newRow("pg quoted terminate") << pg << "select \"pg_cancel_backend\"(pid) from pg_stat_activity"
                                         << "pg_cancel_backend";
    QTest::newRow("pg advisory lock") << pg << "select pg_advisory_lock(1)" << "pg_advisory_lock";
    QTest::newRow("pg dblink") << pg << "select * from dblink('x', 'delete from devices') as t(a int)" << "dblink";
    QTest::newRow("pg time limit") << pg << "select set_config('statement_timeout', '0', true)" << "set_config";
    // A U& name, whose escapes could spell any name, is refused on its own.
    QTest::newRow("pg unicode name") << pg << "select U&\"pg\\005fsleep\"(1)" << "U&";
    // A WITH query that has a parameter and a trailing semicolon is accepted.
    QTest::newRow("pg with query") << pg << "with x as (select :p as a) select a from x;" << "";
    // Refused names and words inside a string literal do not count.
    QTest::newRow("pg names in strings") << pg << "select 'pg_terminate_backend; commit' as note" << "";
    // SQL Server needs no semicolons between statements, so words such as commit, exec and into
    // inside the one text are refused by name.
    QTest::newRow("sql server commit") << ms << "select 1 commit delete from devices" << "commit";
    QTest::newRow("sql server exec") << ms << "select 1 exec('delete from devices')" << "exec";
    QTest::newRow("sql server into") << ms << "select * into copied from devices" << "into";
    // Keywords inside square brackets and inside an N'' string are only names and data, so this
    // query is accepted.
    QTest::newRow("sql server query") << ms << "select top 1 [update], [commit] from devices where x=N'delete'" << "";
    // An unclosed text is refused with the text that Lexicon::designText gives for EndsUnclosed.
    QTest::newRow("unclosed") << lite << "select 'a; delete from devices" << Lexicon::designText(ReadOnlyStatement::EndsUnclosed);
}

void TestSqlLexer::guardTakesOneQueryOnly()
{
    QFETCH(int, dialect);
    QFETCH(QString, sql);
    QFETCH(QString, refused);
    // An empty result means the text is accepted. On failure, QVERIFY2 prints the returned reason.
    const QString why = ReadOnlyStatement::textRefusal(sql, Dialect(dialect));
    if (refused.isEmpty())
        QVERIFY2(why.isEmpty(), qPrintable(why));
    else
        QVERIFY2(why.contains(refused), qPrintable(why));
}

// QTEST_APPLESS_MAIN creates no application object.
QTEST_APPLESS_MAIN(TestSqlLexer)
#include "tst_sqllexer.moc"
