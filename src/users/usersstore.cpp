/*
 * Wraps the UserAccounts statements for one connection and emits usersChanged after each write
 * that goes through; list adds the shipped-password flag from a cache of hash checks.
 */
#include "users/usersstore.h"

#include "db/database.h"
#include "db/passwordhash.h"
#include "db/sqlquery.h"

UsersStore::UsersStore(Database &db, QObject *parent) : QObject(parent), m_db(db) {}

UsersStore &UsersStore::of(Database &db)
{
    return db.single<UsersStore>();
}

QList<UsersStore::Row> UsersStore::list()
{
    SqlQuery q(m_db);
    // userpw is read beyond the grid's fields only for the shipped check; the hash is never put
    // into a Row.
    q.setSql(QStringLiteral("select userid,username,userpw,firstname,lastname,usertype from users order by userid"));
    q.open();
    QList<Row> rows;
    for (bool ok = !q.eof(); ok; ok = q.next()) {
        Row row{q.value(QStringLiteral("userid")).toInt(), q.text(QStringLiteral("username")),
                q.text(QStringLiteral("firstname")), q.text(QStringLiteral("lastname")),
                q.text(QStringLiteral("usertype"))};
        // Only the two default accounts can hold a shipped password; the stored value stays here.
        const QString shipped = row.username == QLatin1String("admin")  ? m_defaults.adminPassword
                                : row.username == QLatin1String("user") ? m_defaults.userPassword
                                                                        : QString();
        if (!shipped.isEmpty()) {
            // A hash is checked once: each check costs a deliberate fraction of a second.
            const QString key = shipped + u'\n' + q.text(QStringLiteral("userpw"));
            auto known = m_shippedChecked.constFind(key);
            if (known == m_shippedChecked.cend())
                known = m_shippedChecked.insert(key, PasswordHash::verify(q.text(QStringLiteral("userpw")), shipped).matches);
            row.shippedPassword = *known;
        }
        rows.append(row);
    }
    return rows;
}

bool UsersStore::load(qint32 userid, UserAccount *account)
{
    return UserAccounts::loadUser(m_db, userid, account);
}

qint64 UsersStore::add(const UserAccount &account, const QDateTime &added)
{
    const qint64 userid = UserAccounts::addUser(m_db, account, added);
    // Emitted only after the insert returns; a statement that throws skips the signal.
    emit usersChanged();
    return userid;
}

bool UsersStore::update(qint32 userid, const UserAccount &account)
{
    // A refused demotion emits nothing, since the table is unchanged.
    if (!UserAccounts::updateUser(m_db, userid, account))
        return false;
    emit usersChanged();
    return true;
}

void UsersStore::setPassword(qint32 userid, const QString &password)
{
    UserAccounts::setPassword(m_db, userid, password);
    emit usersChanged();
}
