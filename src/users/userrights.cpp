/*
 * Derives a single restricted flag at login and answers every area from it.
 */
#include "users/userrights.h"

UserRights UserRights::forLogin(bool userManagement, bool rightsByType, const QString &userType)
{
    UserRights rights;
    // Restricted only when both switches are on and the type is not administrator; " Administrator
    // " with blanks and a capital still counts as one.
    rights.m_restricted = userManagement && rightsByType && !isAdministratorType(userType);
    return rights;
}

bool UserRights::isAdministratorType(const QString &userType)
{
    return userType.trimmed().compare(QLatin1String("administrator"), Qt::CaseInsensitive) == 0;
}

bool UserRights::may(Area area) const
{
    switch (area) {
    case Area::UsersPage:
    case Area::SqlCommands:
    case Area::DatabaseTools:
    case Area::Connection:
    case Area::SharedSettings:
        return !m_restricted;
    }
    return !m_restricted;
}
