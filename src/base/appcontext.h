#pragma once

#include "base/sessionstate.h"

class AppHome;
class Database;
class SettingsModel;
class LanguageEngine;
class Lexicon;
class Prompter;
class Shell;

// What every window and action works with, owned by the program block and handed down by
// reference. Tests build one with a ScriptedPrompter, a FakeShell and a temporary home.
struct AppContext
{
    const AppHome &home;
    Prompter &prompter;
    Shell &shell;
    Lexicon &lexicon;
    LanguageEngine &languages;
    SettingsModel &settings;
    Database &db;
    SessionState &globals;
};
