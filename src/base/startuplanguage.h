#pragma once

#include <QString>

class LanguageEngine;

// The language chosen at start from the `currentlanguage` setting of extra.ini:
// - a setting that names a language with a readable file makes it current;
// - any other non-empty setting gives the design language Czech;
// - an empty setting takes the language whose file exists for the system locale's ISO 639
//   code (e.g. "de", or "de_AT" of which the language part counts), else Czech.
// Returns the name of the language now current, which is what close writes back.
QString selectStartupLanguage(LanguageEngine &engine, const QString &currentLanguageSetting,
                              const QString &systemLanguageCode);
