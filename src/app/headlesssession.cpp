/*
 * Builds the shared state of a headless command. The constructor picks the language and prepares
 * the bootstrap before any database work. openDatabase then reaches the database, checks it,
 * upgrades it and builds its index, in that order. namedListStatement turns the command line's
 * choice of list into a statement. The failure lexicon is set for the session's lifetime and
 * cleared again when the session ends.
 */
#include "app/headlesssession.h"
#include "base/jobprogress.h"

#include "base/apphome.h"
#include "base/filefailure.h"
#include "users/defaultaccounts.h"
#include "app/programstartup.h"
#include "base/startuplanguage.h"
#include "base/systeminfo.h"
#include "devices/devicesearchindex.h"
#include "devices/filterfile.h"
#include "base/messagenumbers.h"

HeadlessSession::HeadlessSession(const AppHome &home, QTextStream &err)
    : languages(home.languageFolder(), lexicon)
    , prompter(err)
    , db(home.folder())
    , bootstrap(home, db, prompter, lexicon)
    , m_home(home)
    , m_err(err)
{
    // extra.ini is loaded first because both the language choice and the default accounts below
    // read it; kx.ini is loaded later, in openDatabase.
    settings.loadExtraIni(SettingsModel::extraIniPath(home));
    selectStartupLanguage(languages, settings.textValue(QStringLiteral("setup"), QStringLiteral("currentlanguage")),
                          SystemLocaleInfo());
    bootstrap.setDefaultAccounts(loadDefaultAccounts(SettingsModel::extraIniPath(home)));
    // With no window to open, the connection editor only tells where the connection file is.
    bootstrap.setConnectionEditor([this] { m_err << "Edit the connection in " << bootstrap.udlPath() << Qt::endl; });
    // Files the command writes name their failures in the chosen language.
    useFailureLexicon(&lexicon);
}

HeadlessSession::~HeadlessSession()
{
    // Undoes the constructor's useFailureLexicon, since the lexicon it pointed to ends with this
    // session.
    useFailureLexicon(nullptr);
}

bool HeadlessSession::openDatabase(bool identityCheck)
{
    if (!ProgramStartup::reachDatabase(bootstrap, prompter, lexicon))
        return false;
    if (identityCheck) {
        // kx.ini is loaded only on this path, so without the identity check the read time limit
        // and the later steps see only what the constructor loaded.
        settings.loadKxIni(SettingsModel::kxIniPath(m_home));
        ProgramStartup::identityCheck(db, settings);
    }
    ProgramStartup::applyReadTimeLimit(settings);
    bootstrap.upgradeSchema();
    if (buildSearchIndex)
        prepareSearchIndex();
    return true;
}

void HeadlessSession::prepareSearchIndex()
{
    QString why;
    TerminalProgress progress(m_err, 2);
    progress.begin(lexicon(Message::BuildingSearchIndex));
    const DeviceSearchIndex::Outcome outcome = DeviceSearchIndex::of(db).ensure(&progress, &why);
    progress.finish();
    // A missing index is reported only when a reason came back; otherwise the command goes on
    // silently.
    if (outcome == DeviceSearchIndex::Outcome::Unavailable && !why.isEmpty())
        m_err << lexicon(Message::SearchWithoutIndex) << ' ' << why << Qt::endl;
}

std::optional<QString> namedListStatement(const AppHome &home, const QString &language, bool hasSql, const QString &sql,
                                          bool hasFilter, const QString &filter, QTextStream &err)
{
    // --sql wins over --filter when both are given, and no filter file is read.
    if (hasSql)
        return sql;
    const FilterFile filters(FilterFile::devicePath(home.settingsFolder(), language));
    if (!hasFilter)
        return filters.startupDefault();
    // The first entry whose caption matches exactly and that has a statement is taken; a matching
    // caption without a statement counts as not found.
    for (const FilterFile::Entry &e : filters.entries())
        if (e.caption == filter && e.hasStatement)
            return e.statement;
    err << QStringLiteral("No filter \"%1\" in %2").arg(filter, filters.path()) << Qt::endl;
    return std::nullopt;
}
