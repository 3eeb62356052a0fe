#include "app/headlesssession.h"

#include "app/apphome.h"
#include "app/defaultaccounts.h"
#include "app/inifile.h"
#include "app/startuplanguage.h"
#include "app/systeminfo.h"
#include "db/maintenance.h"

HeadlessSession::HeadlessSession(const AppHome &home, QTextStream &err)
    : languages(home.languageFolder(), lexicon)
    , prompter(err)
    , db(home.folder())
    , bootstrap(home, db, prompter, lexicon)
    , m_home(home)
    , m_err(err)
{
    settings.loadExtraIni(KxSettings::extraIniPath(home));
    selectStartupLanguage(languages, settings.textValue(QStringLiteral("setup"), QStringLiteral("currentlanguage")),
                          SystemLocaleInfo());
    bootstrap.setDefaultAccounts(loadDefaultAccounts(KxSettings::extraIniPath(home)));
    bootstrap.setConnectionEditor([this] { m_err << "Edit the connection in " << bootstrap.udlPath() << Qt::endl; });
}

bool HeadlessSession::openDatabase(bool identityCheck)
{
    if (!bootstrap.connect())
        return false;
    bootstrap.applyDateSettings();
    if (!bootstrap.ensureDatabase()) {
        m_err << lexicon(48) << Qt::endl;
        return false;
    }
    bootstrap.selectDatabase();
    if (identityCheck) {
        IniFile kxIni;
        kxIni.load(KxSettings::kxIniPath(m_home));
        if (kxIni.readBool(QStringLiteral("setup"), QStringLiteral("bugsqlsrv2012"), true))
            Maintenance::bug2012(db, QStringLiteral("devices"), QStringLiteral("devicenumber"));
    }
    bootstrap.upgradeSchema();
    return true;
}
