#pragma once

#include "base/globals.h"

class AppHome;
class Database;
class KxSettings;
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
    KxSettings &settings;
    Database &db;
    Tglobals &globals;
};
