#pragma once

#include "users/useraccounts.h"

#include <QDateTime>
#include <QHash>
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
        bool shippedPassword = false; // a default account that still has its shipped password
    };
    // Every account in the order of its key.
    QList<Row> list();

    // The shipped passwords of the two default accounts (the built-in ones until set).
    void setDefaultAccounts(const DefaultAccounts &accounts) { m_defaults = accounts; }
    const DefaultAccounts &defaultAccounts() const { return m_defaults; }

    bool load(qint32 userid, UserAccount *account);
    qint64 add(const UserAccount &account, const QDateTime &added);
    // False, changing nothing, when it would demote the last administrator.
    bool update(qint32 userid, const UserAccount &account);
    void setPassword(qint32 userid, const QString &password);

    // For changes made around the store (a statement typed on the SQL page).
    void announceChanged() { emit usersChanged(); }

signals:
    void usersChanged();

private:
    Database &m_db;
    DefaultAccounts m_defaults;
    QHash<QString, bool> m_shippedChecked; // shipped password + stored hash -> they match
};
