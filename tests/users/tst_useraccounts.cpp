/*
 * Tests the outcomes of LoginCheck::check and the session it builds, sessionFor for an unknown
 * name, the rehashing of plain-text passwords at login, and adding, updating and loading accounts.
 * Every test runs on a fresh SQLite database from the fixture. storedPassword reads userpw
 * straight from the users table, so a test can see whether a hash or plain text is stored; it
 * returns a null string when no row matches. tableRows snapshots the users table by userid, so an
 * update can be shown to touch exactly one row.
 */
#include "support/tablerows.h"
#include "users/useraccounts.h"
#include "db/passwordhash.h"
#include "db/sqlquery.h"
#include "support/enginefixture.h"

#include <QtTest>

namespace {
QString storedPassword(Database &db, const QString &name)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("select userpw from users where username=:pname"));
    q.bindText(QStringLiteral("pname"), name);
    q.open();
    // eof right after open means no row matched the name.
    return q.eof() ? QString() : q.text(QStringLiteral("userpw"));
}

} // namespace

class TestUserAccounts : public QObject
{
    Q_OBJECT

private slots:
    // Blanks are trimmed from both inputs before checking. A known name with a wrong or empty
    // password is Wrong. An unknown name is Wrong when a password is given, but Ends when the
    // password is empty. A name of blanks only is NothingTyped.
    void login_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("outcome");
        const int valid = int(LoginCheck::Outcome::Valid);
        const int wrong = int(LoginCheck::Outcome::Wrong);
        QTest::newRow("admin") << "admin" << "580247" << valid;
        QTest::newRow("user") << "user" << "tolk" << valid;
        QTest::newRow("blanks trimmed") << "  admin \t" << " 580247  " << valid;
        QTest::newRow("wrong password") << "admin" << "tolk" << wrong;
        QTest::newRow("empty password of an account") << "admin" << "" << wrong;
        QTest::newRow("unknown name, any password") << "nobody" << "580247" << wrong;
        QTest::newRow("unknown name, empty password") << "nobody" << "" << int(LoginCheck::Outcome::Ends);
        QTest::newRow("no name") << "   " << "580247" << int(LoginCheck::Outcome::NothingTyped);
    }
    void login()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, outcome);
        EngineCase c(QStringLiteral("sqlite"));
        SessionState base;
        base.settingsFolder = QStringLiteral("/home/setup/");
        base.defaultFilter = QStringLiteral("select * from devices");
        // base carries folders and a filter that a valid session must keep unchanged.
        const LoginCheck::Result r = LoginCheck::check(c.db, name, password, base);
        QCOMPARE(int(r.outcome), outcome);
        // Whatever the outcome, the result echoes the trimmed inputs.
        QCOMPARE(r.name, name.trimmed());
        QCOMPARE(r.password, password.trimmed());
        if (r.outcome == LoginCheck::Outcome::Valid) {
            QCOMPARE(r.globals.userName, name.trimmed());
            QVERIFY(r.globals.userId > 0);
            // The shipped admin account has type administrator, and the other shipped account has
            // type user.
            QCOMPARE(r.globals.userType, name.trimmed() == QLatin1String("admin") ? QStringLiteral("administrator")
                                                                             : QStringLiteral("user"));
            // The session carries a hash, not the typed password.
            QVERIFY(PasswordHash::isHash(r.globals.passwordHash));
            QCOMPARE(r.globals.settingsFolder, base.settingsFolder);
            QCOMPARE(r.globals.defaultFilter, base.defaultFilter);
        }
    }

    void getglobalsWithoutRowKeepsOnlyNameAndFolders()
    {
        EngineCase c(QStringLiteral("sqlite"));
        SessionState base;
        base.reportsFolder = QStringLiteral("/r/");
        base.firstname = QStringLiteral("stale");
        // With no matching row, sessionFor keeps the name and the folders from base. It zeroes the
        // id and clears the hash, the type and even the stale firstname passed in.
        const SessionState g = sessionFor(c.db, QStringLiteral("nobody"), base);
        QCOMPARE(g.userName, QStringLiteral("nobody"));
        QCOMPARE(g.userId, 0);
        QVERIFY(g.passwordHash.isEmpty() && g.firstname.isEmpty() && g.userType.isEmpty());
        QCOMPARE(g.reportsFolder, base.reportsFolder);
    }

    void oldPlainTextPasswordIsRehashedOnLogin()
    {
        EngineCase c(QStringLiteral("sqlite"));
        // The row is inserted by raw SQL, so it holds plain text instead of a hash.
        c.db.execute(QStringLiteral("insert into users(username,userpw,usertype) values ('old','secret','user')"));
        QCOMPARE(int(LoginCheck::check(c.db, QStringLiteral("old"), QStringLiteral("wrong"), {}).outcome),
                 int(LoginCheck::Outcome::Wrong));
        // A failed check leaves the plain text in place; only a successful check rewrites it.
        QCOMPARE(storedPassword(c.db, QStringLiteral("old")), QStringLiteral("secret"));

        const LoginCheck::Result r = LoginCheck::check(c.db, QStringLiteral("old"), QStringLiteral("secret"), {});
        QCOMPARE(int(r.outcome), int(LoginCheck::Outcome::Valid));
        const QString stored = storedPassword(c.db, QStringLiteral("old"));
        QVERIFY(PasswordHash::isHash(stored));
        // The session returned by that successful check already carries the new stored hash.
        QCOMPARE(r.globals.passwordHash, stored);
        // The hash now does the work, and the old text is nowhere left.
        QCOMPARE(int(LoginCheck::check(c.db, QStringLiteral("old"), QStringLiteral("secret"), {}).outcome),
                 int(LoginCheck::Outcome::Valid));
        // A second login finds a hash and leaves it as it is, so rehashing happens only when plain
        // text is stored.
        QCOMPARE(storedPassword(c.db, QStringLiteral("old")), stored);
    }

    void updateChangesOneRowAndKeepsPasswordWhenEmpty()
    {
        EngineCase c(QStringLiteral("sqlite"));
        UserAccount a{QStringLiteral("eva"), QStringLiteral("pw1"), QStringLiteral("Eva"), QStringLiteral("Nová"),
                      QStringLiteral("123"), QStringLiteral("eva@example.com"), QStringLiteral("userall")};
        // addUser stores a hash of the password. The new id comes after the two shipped accounts,
        // so it is above 2.
        const qint64 id = UserAccounts::addUser(c.db, a, QDateTime::currentDateTime());
        QVERIFY(id > 2);
        QVERIFY(PasswordHash::isHash(storedPassword(c.db, QStringLiteral("eva"))));
        QCOMPARE(int(LoginCheck::check(c.db, QStringLiteral("eva"), QStringLiteral("pw1"), {}).outcome),
                 int(LoginCheck::Outcome::Valid));

        const QStringList before = tableRows(c.db, QStringLiteral("users"), QStringLiteral("userid"));
        const QString hashBefore = storedPassword(c.db, QStringLiteral("eva"));
        // An empty password on update keeps the stored hash. Only the changed lastname should
        // alter the row.
        a.password.clear();
        a.lastname = QStringLiteral("Stará");
        UserAccounts::updateUser(c.db, qint32(id), a);
        const QStringList after = tableRows(c.db, QStringLiteral("users"), QStringLiteral("userid"));
        QCOMPARE(after.size(), before.size());
        int changed = 0;
        // The rows are compared by position; both snapshots are taken by userid, so each user sits
        // at the same index.
        for (int i = 0; i < after.size(); ++i)
            changed += after[i] != before[i];
        QCOMPARE(changed, 1);
        QCOMPARE(storedPassword(c.db, QStringLiteral("eva")), hashBefore);

        UserAccount loaded;
        QVERIFY(UserAccounts::loadUser(c.db, qint32(id), &loaded));
        QCOMPARE(loaded.lastname, QStringLiteral("Stará"));
        QCOMPARE(loaded.usertype, QStringLiteral("userall"));
        // loadUser fills the other fields but leaves the password empty instead of returning the
        // hash.
        QVERIFY(loaded.password.isEmpty());

        // A non-empty password replaces the hash, so the first password stops working.
        a.password = QStringLiteral("pw2");
        UserAccounts::updateUser(c.db, qint32(id), a);
        QCOMPARE(int(LoginCheck::check(c.db, QStringLiteral("eva"), QStringLiteral("pw1"), {}).outcome),
                 int(LoginCheck::Outcome::Wrong));
        QCOMPARE(int(LoginCheck::check(c.db, QStringLiteral("eva"), QStringLiteral("pw2"), {}).outcome),
                 int(LoginCheck::Outcome::Valid));
    }
};

QTEST_GUILESS_MAIN(TestUserAccounts)
#include "tst_useraccounts.moc"
