#pragma once

#include "users/useraccounts.h"

#include <QDateTime>
#include <QList>
#include <QObject>

class Database;

// The statements of the users editor and the one place that announces a change to the table
// users. Each connection has one store (`of`); failing statements throw DbError.
class UsersStore : public QObject
{
    Q_OBJECT
public:
    explicit UsersStore(Database &db, QObject *parent = nullptr);
    static UsersStore &of(Database &db);
    Database &database() const { return m_db; }

    // What the users grid shows of an account: never its password.
    struct Row
    {
        qint32 userid = 0;
        QString username;
        QString firstname;
        QString lastname;
        QString usertype;
    };
    // Every account in the order of its key.
    QList<Row> list();

    bool load(qint32 userid, UserAccount *account);
    qint64 add(const UserAccount &account, const QDateTime &added);
    void update(qint32 userid, const UserAccount &account);

    // For changes made around the store (a statement typed on the SQL page).
    void announceChanged() { emit usersChanged(); }

signals:
    void usersChanged();

private:
    Database &m_db;
};
