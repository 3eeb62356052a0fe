#pragma once

#include <QString>

// What the person at the keyboard may do. With user management and "práva podle typu
// uživatele" both on, an "administrator" may do everything and every other type is an
// ordinary user, who works with devices, contacts, attachments, imports, reports and exports
// but keeps out of what changes the program for everybody. Otherwise everyone may do
// everything (no login means nobody to tell apart).
class UserRights
{
public:
    enum class Area {
        UsersPage,      // the users page: accounts, types, the management switches
        SqlCommands,    // the SQL page's command path (its read-only select stays open)
        DatabaseTools,  // create, switch, empty, compact or reconnect the database
        Connection,     // the connection settings (mssql.udl)
        SharedSettings, // settings pages whose values every installation shares
    };

    static UserRights everything() { return UserRights(); }
    static UserRights forLogin(bool userManagement, bool rightsByType, const QString &userType);

    // "administrator", without regard to blanks around it or case; anything else is a user.
    static bool isAdministratorType(const QString &userType);

    bool may(Area area) const;
    bool isRestricted() const { return m_restricted; }

private:
    bool m_restricted = false;
};
