#pragma once

#include "base/appcontext.h"
#include "base/apphome.h"
#include "base/languageengine.h"
#include "base/lexicon.h"
#include "base/settingsmodel.h"
#include "db/database.h"
#include "support/fakeshell.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

// A program home with the shipped files (English among them) and everything a window needs.
// The database is never opened: windows must be buildable without a connection.
struct WindowFixture
{
    WindowFixture() : home(dir.folder())
    {
        home.prepare();
        languages.rescan();
    }

    TestHome dir;
    AppHome home;
    ScriptedPrompter prompter;
    FakeShell shell;
    Lexicon lexicon;
    LanguageEngine languages{home.languageFolder(), lexicon};
    SettingsModel settings;
    Database db{dir.folder()};
    SessionState globals;
    AppContext context{home, prompter, shell, lexicon, languages, settings, db, globals};
};
