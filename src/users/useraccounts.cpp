/*
 * Turns the table users into session records, login verdicts and editor statements. sessionFor
 * reads one row by name; LoginCheck::check runs the throttle, that lookup, the hash check and the
 * log in that order, and upgrades a stored value whose verdict asks for a rehash. The UserAccounts
 * functions bind the same six editor fields through bindCommon and store a password only as
 * PasswordHash::hash of the typed text. updateUser wraps its administrator count and its update in
 * one transaction.
 */
#include "users/useraccounts.h"

#include "db/database.h"
#include "db/dialect.h"
#include "db/passwordhash.h"
#include "db/sqlquery.h"
#include "users/loginthrottle.h"
#include "users/userrights.h"

SessionState sessionFor(Database &db, const QString &name, const SessionState &base)
{
    SessionState g;
    g.userName = name;
    g.settingsFolder = base.settingsFolder;
    g.reportsFolder = base.reportsFolder;
    g.defaultFilter = base.defaultFilter;
    if (!db.isOpen())
        return g;
    SqlQuery q(db);
    q.setSql(QStringLiteral("select * from users where username=:pjmeno"));
    q.bindText(QStringLiteral("pjmeno"), name);
    q.open();
    // No row: the record keeps userId 0 and an empty hash, but still carries the folders and
    // filter copied from base, and check reads it as an unknown name.
    if (q.eof())
        return g;
    g.firstname = q.text(QStringLiteral("firstname"));
    g.lastname = q.text(QStringLiteral("lastname"));
    g.userType = q.text(QStringLiteral("usertype"));
    g.userId = q.value(QStringLiteral("userid")).toInt();
    g.passwordHash = q.text(QStringLiteral("userpw"));
    return g;
}

bool LoginCheck::isShippedPassword(const DefaultAccounts &defaults, const QString &name, const QString &password)
{
    // Only the two default names can hold a shipped password; any other name gives false even when
    // its password equals one of them.
    if (name == QLatin1String("admin"))
        return password == defaults.adminPassword;
    if (name == QLatin1String("user"))
        return password == defaults.userPassword;
    return false;
}

LoginCheck::Result LoginCheck::check(Database &db, const QString &typedName, const QString &typedPassword,
                                     const SessionState &base, const Policy &policy)
{
    Result r;
    r.name = typedName.trimmed();
    r.password = typedPassword.trimmed();
    if (r.name.isEmpty())
        return r;
    // Local wall-clock time, as the log shows it; the throttle counts in milliseconds since 1970.
    const auto now = [&policy] { return policy.clock ? policy.clock() : QDateTime::currentDateTime(); };
    LoginThrottle throttle(db, now);
    // Checked before the users row is read, so a waiting name costs no lookup, no hash check and
    // no log entry.
    r.waitMs = throttle.remainingWait(r.name);
    if (r.waitMs > 0) {
        r.outcome = Outcome::Waiting;
        return r;
    }
    // Every failure after the throttle goes through here, so each one both extends the wait and
    // writes a failed log line; waitMs then holds the new wait, not the one read above.
    const auto failed = [&](Outcome outcome) {
        r.outcome = outcome;
        r.waitMs = throttle.recordFailure(r.name);
        LoginLog::write(db, r.name, false, policy.installation, now());
        return r;
    };
    r.globals = sessionFor(db, r.name, base);
    // An empty password never logs in: with no row (or a row without a password) the stored
    // value is empty too, and the window then closes and the program ends.
    if (r.password.isEmpty())
        return failed(r.globals.passwordHash.isEmpty() ? Outcome::Ends : Outcome::Wrong);
    // Without a row there is no account to log in to, whatever was typed.
    if (r.globals.userId == 0)
        return failed(Outcome::Wrong);
    const PasswordHash::Verdict verdict = PasswordHash::verify(r.globals.passwordHash, r.password);
    if (!verdict.matches || r.globals.userName != r.name)
        return failed(Outcome::Wrong);
    // Only reached after a match, so a wrong password never rewrites the row; the record takes the
    // new hash too, so it agrees with what is now stored.
    if (verdict.needsRehash) {
        const QString hashed = PasswordHash::hash(r.password);
        SqlQuery q(db);
        q.setSql(QStringLiteral("update users set userpw=:puserpw where userid=:puserid"));
        q.bindText(QStringLiteral("puserpw"), hashed);
        q.bindInt(QStringLiteral("puserid"), r.globals.userId);
        q.execute();
        r.globals.passwordHash = hashed;
    }
    throttle.recordSuccess(r.name);
    LoginLog::write(db, r.name, true, policy.installation, now());
    // Compared with the trimmed typed text rather than the hash: logging in as admin with
    // defaults.adminPassword succeeds but asks for a change.
    r.mustChangePassword = isShippedPassword(policy.defaults, r.name, r.password);
    r.outcome = Outcome::Valid;
    return r;
}

namespace UserAccounts {

namespace {
// Binds the six fields every insert and update shares; the password and the key are bound by the
// caller because each statement treats them differently.
void bindCommon(SqlQuery &q, const UserAccount &a)
{
    q.bindText(QStringLiteral("pusername"), a.username);
    q.bindText(QStringLiteral("pusertype"), a.usertype);
    q.bindText(QStringLiteral("pphone"), a.phone);
    q.bindText(QStringLiteral("pemail"), a.email);
    q.bindText(QStringLiteral("pfirstname"), a.firstname);
    q.bindText(QStringLiteral("plastname"), a.lastname);
}
} // namespace

qint64 addUser(Database &db, const UserAccount &account, const QDateTime &added)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("insert into users(username,userpw,usertype,added,phone,email,firstname,lastname) "
                            "values (:pusername,:puserpw,:pusertype,:padded,:pphone,:pemail,:pfirstname,:plastname)"));
    bindCommon(q, account);
    q.bindText(QStringLiteral("puserpw"), PasswordHash::hash(account.password));
    q.bindDateTime(QStringLiteral("padded"), added);
    q.execute();
    // The new userid is asked of the database's dialect right after the insert, on the same
    // connection.
    return db.dialect().insertedKey(db, QStringLiteral("users"), QStringLiteral("userid"));
}

bool updateUser(Database &db, qint32 userid, const UserAccount &account)
{
    Transaction transaction(db);
    // The count is needed only when the new type is not administrator; an update that keeps or
    // grants that type cannot lose the last one.
    if (!UserRights::isAdministratorType(account.usertype)) {
        // At least one administrator remains: the last one keeps the type.
        SqlQuery types(db);
        types.setSql(QStringLiteral("select userid,usertype from users"));
        types.open();
        bool editedIsAdministrator = false;
        int administrators = 0;
        // Example: with administrators 1 and 4, demoting 4 counts two and goes ahead; with only 4
        // left it counts one, finds the edited row among them and refuses.
        for (bool ok = !types.eof(); ok; ok = types.next()) {
            if (!UserRights::isAdministratorType(types.text(QStringLiteral("usertype"))))
                continue;
            ++administrators;
            if (types.value(QStringLiteral("userid")).toInt() == userid)
                editedIsAdministrator = true;
        }
        types.close();
        if (editedIsAdministrator && administrators == 1)
            return false;
    }
    SqlQuery q(db);
    // An empty password leaves userpw out of the statement, so a user loaded into the editor keeps
    // the stored hash unless a new one is typed.
    if (account.password.isEmpty()) {
        q.setSql(QStringLiteral("update users set username=:pusername,usertype=:pusertype,phone=:pphone,"
                                "email=:pemail,firstname=:pfirstname,lastname=:plastname where userid=:puserid"));
    } else {
        q.setSql(QStringLiteral("update users set username=:pusername,userpw=:puserpw,usertype=:pusertype,"
                                "phone=:pphone,email=:pemail,firstname=:pfirstname,lastname=:plastname "
                                "where userid=:puserid"));
        q.bindText(QStringLiteral("puserpw"), PasswordHash::hash(account.password));
    }
    bindCommon(q, account);
    q.bindInt(QStringLiteral("puserid"), userid);
    q.execute();
    transaction.commit();
    return true;
}

void setPassword(Database &db, qint32 userid, const QString &password)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("update users set userpw=:puserpw where userid=:puserid"));
    q.bindText(QStringLiteral("puserpw"), PasswordHash::hash(password));
    q.bindInt(QStringLiteral("puserid"), userid);
    q.execute();
}

bool loadUser(Database &db, qint32 userid, UserAccount *account)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("select username,firstname,lastname,phone,email,usertype from users "
                            "where userid=:puserid"));
    q.bindInt(QStringLiteral("puserid"), userid);
    q.open();
    if (q.eof())
        return false;
    account->username = q.text(QStringLiteral("username"));
    // Cleared rather than read: the stored value is a hash and is never put back into an editor
    // field.
    account->password.clear();
    account->firstname = q.text(QStringLiteral("firstname"));
    account->lastname = q.text(QStringLiteral("lastname"));
    account->phone = q.text(QStringLiteral("phone"));
    account->email = q.text(QStringLiteral("email"));
    account->usertype = q.text(QStringLiteral("usertype"));
    return true;
}

} // namespace UserAccounts
