/*
 * Takes the two built-in default-account passwords and replaces each with its setup-section key
 * from the given ini file. If the file fails to load, both stay unchanged.
 */
#include "users/defaultaccounts.h"

#include "base/inifile.h"

DefaultAccounts loadDefaultAccounts(const QString &extraIniPath)
{
    DefaultAccounts accounts;
    IniFile ini;
    if (!ini.load(extraIniPath, IniFile::Encoding::BomElseSystem))
        return accounts;
    const QString section = QStringLiteral("setup");
    accounts.adminPassword = ini.readString(section, QStringLiteral("adminpassword"), accounts.adminPassword);
    accounts.userPassword = ini.readString(section, QStringLiteral("userpassword"), accounts.userPassword);
    return accounts;
}
