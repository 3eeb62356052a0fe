#include "users/usersstore.h"

#include "db/database.h"
#include "db/sqlquery.h"

UsersStore::UsersStore(Database &db, QObject *parent) : QObject(parent), m_db(db) {}

UsersStore &UsersStore::of(Database &db)
{
    return db.single<UsersStore>();
}

QList<UsersStore::Row> UsersStore::list()
{
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("select userid,username,firstname,lastname,usertype from users order by userid"));
    q.open();
    QList<Row> rows;
    for (bool ok = !q.eof(); ok; ok = q.next())
        rows.append({q.value(QStringLiteral("userid")).toInt(), q.text(QStringLiteral("username")),
                     q.text(QStringLiteral("firstname")), q.text(QStringLiteral("lastname")),
                     q.text(QStringLiteral("usertype"))});
    return rows;
}

bool UsersStore::load(qint32 userid, UserAccount *account)
{
    return UserAccounts::loadUser(m_db, userid, account);
}

qint64 UsersStore::add(const UserAccount &account, const QDateTime &added)
{
    const qint64 userid = UserAccounts::addUser(m_db, account, added);
    emit usersChanged();
    return userid;
}

void UsersStore::update(qint32 userid, const UserAccount &account)
{
    UserAccounts::updateUser(m_db, userid, account);
    emit usersChanged();
}
