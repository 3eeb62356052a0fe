/*
 * Tests the login throttle, the outcomes of LoginCheck::check and the login log, using a clock
 * that the test moves by hand. The engine test runs on each engine row the fixture adds. The
 * mixed-case test and the DDL test run without engine rows. TestClock is handed into a
 * LoginCheck::Policy through policyWith, so no test sleeps: each reported wait is paid by moving
 * the clock forward by that many milliseconds. count runs a one-value query and reads column 0,
 * which lets the test check log rows directly.
 */
#include "db/loginschema.h"
#include "db/sqlquery.h"
#include "db/sqlserverdialect.h"
#include "support/enginefixture.h"
#include "users/loginthrottle.h"
#include "users/useraccounts.h"

#include <QtTest>

namespace {
// A clock the test moves on by hand.
struct TestClock
{
    // The moment the clock reports. Tests move it with addMSecs or addSecs instead of waiting in
    // real time.
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
    LoginThrottle::Clock clock()
    {
        // The lambda captures this, so the TestClock must outlive every Policy built from it.
        // Later changes to now are seen by all those policies.
        return [this] { return now; };
    }
};

// Two policies built from one TestClock share its time. This lets the two installations in the
// engine test act on the same moment.
LoginCheck::Policy policyWith(TestClock &clock, const QString &installation)
{
    LoginCheck::Policy policy;
    policy.installation = installation;
    policy.clock = clock.clock();
    return policy;
}

// Expects the query to yield at least one row, and reads the first column of that row as an int.
int count(Database &db, const QString &sql)
{
    SqlQuery q(db);
    q.setSql(sql);
    q.open();
    return q.value(0).toInt();
}
} // namespace

// Guessing at a password is slowed down, in the database, and every attempt is logged.
class TestLoginThrottle : public QObject
{
    Q_OBJECT

private slots:
    // Starts the database server once for the whole class. On failure the fixture's error text
    // becomes the test message.
    void initTestCase()
    {
        QString error;
        QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
    }

    // The third failure costs 1 s and each further one doubles it: fourth 2 s, fifth 4 s, seventh
    // 16 s. The eighth would reach 32 s, so it and any later count, 100 included, stay at the 30 s
    // cap.
    void waitsDoubleAfterThreeFailuresUpToThirtySeconds_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<qint64>("wait");
        QTest::newRow("first") << 1 << qint64(0);
        QTest::newRow("third") << 3 << qint64(1000);
        QTest::newRow("fourth") << 4 << qint64(2000);
        QTest::newRow("fifth") << 5 << qint64(4000);
        QTest::newRow("seventh") << 7 << qint64(16000);
        QTest::newRow("eighth, capped") << 8 << qint64(30000);
        QTest::newRow("hundredth, capped") << 100 << qint64(30000);
    }
    void waitsDoubleAfterThreeFailuresUpToThirtySeconds()
    {
        QFETCH(int, failures);
        QFETCH(qint64, wait);
        QCOMPARE(LoginThrottle::waitAfter(failures), wait);
    }

    // Five wrong passwords cost at least 1 + 2 + 4 s; trying during a wait checks nothing,
    // not even the right password; another installation on the same database waits as well;
    // a valid login starts the name afresh. Every checked attempt is in the log.
    void wrongPasswordsAreSlowedOnEveryInstallation_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void wrongPasswordsAreSlowedOnEveryInstallation()
    {
        QFETCH(QString, engine);
        EngineCase c(engine);
        TestClock clock;
        const LoginCheck::Policy here = policyWith(clock, QStringLiteral("desk-1: /srv/kx"));
        const LoginCheck::Policy there = policyWith(clock, QStringLiteral("desk-2: /opt/kx"));
        const QDateTime start = clock.now;
        qint64 waited = 0;
        // Each round repeats a wrong password. A Waiting result is paid by moving the clock
        // exactly waitMs and retrying, so a round ends only on a checked attempt, which must be
        // Wrong.
        for (int attempt = 1; attempt <= 5; ++attempt) {
            LoginCheck::Result r = LoginCheck::check(c.db, QStringLiteral("admin"), QStringLiteral("guess"), {}, here);
            // Pressing the button again at once: refused without a check.
            while (r.outcome == LoginCheck::Outcome::Waiting) {
                // Each wait lies in (0, 30 s], the range waitAfter can give.
                QVERIFY(r.waitMs > 0 && r.waitMs <= 30000);
                clock.now = clock.now.addMSecs(r.waitMs);
                waited += r.waitMs;
                r = LoginCheck::check(c.db, QStringLiteral("admin"), QStringLiteral("guess"), {}, here);
            }
            QCOMPARE(int(r.outcome), int(LoginCheck::Outcome::Wrong));
        }
        // Attempts one to three meet no pending wait. The third failure sets 1 s before the
        // fourth, and the fourth sets 2 s before the fifth, so the loop pays 3000 ms.
        QCOMPARE(waited, qint64(1000 + 2000)); // before the fourth and the fifth try
        // ... and the sixth try waits 4 s more, wherever it is made, and whatever the case.
        const LoginCheck::Result elsewhere =
            LoginCheck::check(c.db, QStringLiteral("ADMIN"), QStringLiteral("580247"), {}, there);
        // The sixth try comes from the other installation, with an upper-case name and the right
        // password, and is still refused. So the wait is kept per name, without regard to case, in
        // the shared database.
        QCOMPARE(int(elsewhere.outcome), int(LoginCheck::Outcome::Waiting));
        QCOMPARE(elsewhere.waitMs, qint64(4000));
        // The clock has moved 3 s and 4 s are still due, so together they cover the full 7 s.
        QVERIFY(start.msecsTo(clock.now) + elsewhere.waitMs >= 1000 + 2000 + 4000);
        // Another name is not held up.
        QCOMPARE(int(LoginCheck::check(c.db, QStringLiteral("user"), QStringLiteral("tolk"), {}, there).outcome),
                 int(LoginCheck::Outcome::Valid));

        // Four seconds pays the pending wait exactly. The right password is then checked and
        // accepted, which clears the name's failures.
        clock.now = clock.now.addSecs(4);
        QCOMPARE(int(LoginCheck::check(c.db, QStringLiteral("admin"), QStringLiteral("580247"), {}, there).outcome),
                 int(LoginCheck::Outcome::Valid));
        // A fresh start: the next failure costs nothing.
        const LoginCheck::Result afresh = LoginCheck::check(c.db, QStringLiteral("admin"), QStringLiteral("x"), {}, here);
        // After the reset, this failure counts as the first, and waitAfter(1) is 0.
        QCOMPARE(int(afresh.outcome), int(LoginCheck::Outcome::Wrong));
        QCOMPARE(afresh.waitMs, qint64(0));

        // 5 + 1 failures and 2 successes, the installation of each.
        QCOMPARE(count(c.db, QStringLiteral("select count(*) from loginlog")), 8);
        QCOMPARE(count(c.db, QStringLiteral("select count(*) from loginlog where succeeded=0 and username='admin'")), 6);
        QCOMPARE(count(c.db, QStringLiteral("select count(*) from loginlog where succeeded=1 and installation='desk-2: /opt/kx'")), 2);
        // recent lists the newest first: the post-reset failure from desk-1, then the admin
        // success from desk-2.
        const QList<LoginLog::Entry> newest = LoginLog::recent(c.db, 2);
        QCOMPARE(newest.size(), 2);
        QCOMPARE(newest.at(0).succeeded, false);
        QCOMPARE(newest.at(0).installation, QStringLiteral("desk-1: /srv/kx"));
        QCOMPARE(newest.at(1).succeeded, true);
        QCOMPARE(newest.at(1).username, QStringLiteral("admin"));
        // This holds only if entries are stamped with the policy clock, which moved just seconds
        // past start.
        QCOMPARE(newest.at(1).loggedAt.date(), start.date());
    }

    // Only the two shipped accounts, each still using its shipped password, must change it. A
    // changed admin password does not, and neither does eva, whose own password equals the admin's
    // shipped one. So the flag depends on the account and the password together.
    void shippedPasswordMustBeChanged_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("mustChange");
        QTest::newRow("admin, shipped") << "admin" << "580247" << true;
        QTest::newRow("user, shipped") << "user" << "tolk" << true;
        QTest::newRow("admin, changed") << "admin" << "a-long-secret" << false;
        QTest::newRow("another account") << "eva" << "580247" << false;
    }
    void shippedPasswordMustBeChanged()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, mustChange);
        // This test runs on SQLite only and leaves the policy at its default.
        EngineCase c(QStringLiteral("sqlite"));
        // The administrator's password changed earlier; eva chose the administrator's shipped one.
        if (password == QLatin1String("a-long-secret"))
            UserAccounts::setPassword(c.db, sessionFor(c.db, name, {}).userId, password);
        UserAccounts::addUser(c.db, {QStringLiteral("eva"), QStringLiteral("580247"), {}, {}, {}, {}, QStringLiteral("user")},
                              QDateTime::currentDateTime());
        const LoginCheck::Result r = LoginCheck::check(c.db, name, password, {});
        QCOMPARE(int(r.outcome), int(LoginCheck::Outcome::Valid));
        QCOMPARE(r.mustChangePassword, mustChange);
    }

    // Compares the full ordered statement list for the SQL Server dialect: both tables, then the
    // index on the log time.
    void sqlServerGetsItsOwnTypes()
    {
        const QStringList made = LoginSchema::statements(SqlServerDialect());
        QCOMPARE(made, (QStringList{
                           "CREATE TABLE loginthrottle (username nvarchar(255) NOT NULL PRIMARY KEY, failures integer, "
                           "waituntil bigint)",
                           "CREATE TABLE loginlog (id int IDENTITY(1,1) PRIMARY KEY, username nvarchar(255), loggedat "
                           "datetime, installation nvarchar(255), succeeded smallint)",
                           "CREATE INDEX loginlog_moment ON loginlog(loggedat)"}));
    }
};

QTEST_GUILESS_MAIN(TestLoginThrottle)
#include "tst_loginthrottle.moc"
