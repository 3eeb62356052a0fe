#pragma once

#include "base/consoleprompter.h"
#include "base/languageengine.h"
#include "base/lexicon.h"
#include "base/settingsmodel.h"
#include "db/bootstrap.h"
#include "db/database.h"

#include <QTextStream>
#include <optional>

class AppHome;

// What the headless commands share: the language chosen as at start (extra.ini, then the
// system's) and the database reached the way the start-up reaches it, with messages going to
// the error stream and no question ever waiting for a person.
class HeadlessSession
{
public:
    HeadlessSession(const AppHome &home, QTextStream &err);
    ~HeadlessSession();

    // Connect, date settings, ensure and select kx1, the identity check when `identityCheck`
    // (and kx.ini does not switch it off), the schema upgrade. False when the database cannot
    // be reached or made (the reason is on the error stream); later errors throw DbError.
    bool openDatabase(bool identityCheck);

    // Whether openDatabase builds the search index where it is missing or stale, with its
    // progress on a terminal's error stream (the commands that copy or replace the database, or drop
    // the index, leave it as it is).
    bool buildSearchIndex = true;

    Lexicon lexicon;
    LanguageEngine languages;
    SettingsModel settings;
    ConsolePrompter prompter;
    Database db;
    DatabaseBootstrap bootstrap;

private:
    void prepareSearchIndex();

    const AppHome &m_home;
    QTextStream &m_err;
};

// The device list statement a headless command names: --sql as given, --filter by its caption
// in the device filter file of `language`, else the start-up's default filter. Nothing (after
// saying so on `err`) when the named filter does not exist.
std::optional<QString> namedListStatement(const AppHome &home, const QString &language, bool hasSql, const QString &sql,
                                          bool hasFilter, const QString &filter, QTextStream &err);
