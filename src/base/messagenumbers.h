#pragma once

// Numbers of the message table's texts that the code asks for in more than one place.
namespace Message {
inline constexpr int ErrorCaption = 0;       // "chyba"
inline constexpr int InformationCaption = 1; // "informace"
inline constexpr int WarningCaption = 2;     // "varování"
inline constexpr int QuestionCaption = 3;    // "otázka"
inline constexpr int ErrorFollows = 10;      // "nastala chyba:"
inline constexpr int NextServiceIn = 40;     // "příští servis za "
inline constexpr int Days = 41;              // "dní"
inline constexpr int ErrorOccurred = 60;     // "nastala chyba"
inline constexpr int FilterIsEmpty = 111;    // "Aktuální filtr neobsahuje žádné zařízení."
// 300.. reliability
inline constexpr int LanguageFileDamaged = 300; // "Soubor jazyka je poškozený a nebyl použit:"
inline constexpr int HomeNotWritable = 301;     // "Do složky programu nelze zapisovat:"
inline constexpr int KeptBeforeRestore = 309;   // "Předchozí stav databáze je uložen jako záloha:"
inline constexpr int BackupFailed = 310;        // "Zálohu databáze se nepodařilo vytvořit:"
inline constexpr int RestoreFromBackup = 311;   // "obnovit ze zálohy…"
inline constexpr int BackupsCaption = 312;      // "zálohy databáze"
inline constexpr int BackupTaken = 313;         // "pořízeno"
inline constexpr int BackupSize = 314;          // "velikost"
inline constexpr int BackupDevices = 315;       // "zařízení"
inline constexpr int ConfirmRestore = 316;      // "Obnovit databázi ze zálohy? ..."
inline constexpr int RestoreWhileInUse = 317;   // "Databázi nelze obnovit, dokud ji má otevřenou jiný program. ..."
inline constexpr int NotABackup = 318;          // "Soubor není použitelná záloha databáze:"
inline constexpr int RestoredFrom = 319;        // "Databáze byla obnovena ze zálohy:"
// 320.. speed
inline constexpr int DevicesListed = 320;      // "zařízení v seznamu: %1"
inline constexpr int SearchWithoutIndex = 321; // "Server nedovolil založit rejstřík pro vyhledávání ..."
inline constexpr int BuildingSearchIndex = 322; // "sestavuje se rejstřík pro vyhledávání"
inline constexpr int RestoreButton = 323;      // "obnovit"
} // namespace Message
