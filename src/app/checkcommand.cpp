#include "app/checkcommand.h"

#include "app/apphome.h"
#include "app/consoleprompter.h"
#include "app/defaultaccounts.h"
#include "app/inifile.h"
#include "app/languageengine.h"
#include "app/lexicon.h"
#include "app/settingsmodel.h"
#include "app/startuplanguage.h"
#include "app/systeminfo.h"
#include "db/bootstrap.h"
#include "db/database.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "db/maintenance.h"
#include "db/sqlquery.h"

int runCheckCommand(const AppHome &home, QTextStream &out, QTextStream &err)
{
    Lexicon lexicon;
    LanguageEngine languages(home.languageFolder(), lexicon);
    KxSettings settings;
    settings.loadExtraIni(KxSettings::extraIniPath(home));
    selectStartupLanguage(languages, settings.textValue(QStringLiteral("setup"), QStringLiteral("currentlanguage")),
                          SystemLocaleInfo());

    ConsolePrompter prompter(err);
    Database db(home.folder());
    DatabaseBootstrap bootstrap(home, db, prompter, lexicon);
    bootstrap.setDefaultAccounts(loadDefaultAccounts(KxSettings::extraIniPath(home)));
    bootstrap.setConnectionEditor([&] { err << "Edit the connection in " << bootstrap.udlPath() << Qt::endl; });
    if (!bootstrap.connect())
        return 1;
    try {
        bootstrap.applyDateSettings();
        if (!bootstrap.ensureDatabase()) {
            err << lexicon(48) << Qt::endl;
            return 1;
        }
        if (bootstrap.createdDatabase())
            out << "Created database " << DatabaseBootstrap::defaultDatabase << Qt::endl;
        bootstrap.selectDatabase();
        IniFile kxIni;
        kxIni.load(KxSettings::kxIniPath(home));
        if (kxIni.readBool(QStringLiteral("setup"), QStringLiteral("bugsqlsrv2012"), true))
            Maintenance::bug2012(db, QStringLiteral("devices"), QStringLiteral("devicenumber"));
        bootstrap.upgradeSchema();

        out << "Engine: " << db.dialect().name() << Qt::endl;
        out << "Version: " << db.dialect().versionText(db) << Qt::endl;
        out << "Database: " << db.currentDatabase() << Qt::endl;
        static const char *const tables[] = {"devices", "contacts", "devicesattachments",
                                             "contactattachments", "users", "files"};
        SqlQuery count(db);
        for (const char *table : tables) {
            const QString name = QString::fromLatin1(table);
            if (!Maintenance::tabulkaexistuje(db, name)) {
                out << name << ": missing" << Qt::endl;
                continue;
            }
            count.setSql(QStringLiteral("select count(*) from ") + name);
            count.open();
            out << name << ": " << count.value(0).toLongLong() << Qt::endl;
        }
        return 0;
    } catch (const DbError &error) {
        err << lexicon(0) << ": " << error.kind() << ": " << error.message() << Qt::endl;
        return 1;
    }
}
