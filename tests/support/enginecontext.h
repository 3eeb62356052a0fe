#pragma once

#include "base/appcontext.h"
#include "base/languageengine.h"
#include "base/settingsmodel.h"
#include "support/enginefixture.h"
#include "support/fakeshell.h"

// One engine's fresh kx1 with everything an action or a window works with: the context with a
// scripted prompter, a fake shell, default settings and the user "tester".
struct EngineContext
{
    explicit EngineContext(const QString &engineName) : engine(engineName) { globals.userName = QStringLiteral("tester"); }

    EngineCase engine;
    FakeShell shell;
    SettingsModel settings;
    LanguageEngine languages{engine.appHome.languageFolder(), engine.lexicon};
    SessionState globals;
    AppContext ctx{engine.appHome, engine.prompter, shell, engine.lexicon, languages, settings, engine.db, globals};
};
