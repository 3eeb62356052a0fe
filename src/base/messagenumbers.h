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
// 311..319 several installations on one database
inline constexpr int SaveAsNewContact = 311;  // "uložit jako &nový kontakt"
inline constexpr int ChangedElsewhere = 312;  // "Záznam mezitím změnila jiná instalace programu. ..."
inline constexpr int KeepMine = 313;          // "&ponechat moje"
inline constexpr int TakeTheirs = 314;        // "&převzít jejich"
inline constexpr int Back = 315;              // "&zpět"
inline constexpr int DeletedElsewhere = 316;  // "Záznam mezitím smazala jiná instalace programu."
inline constexpr int SaveAsNewDevice = 317;   // "uložit jako &nové zařízení"
inline constexpr int Discard = 318;           // "&zahodit"
inline constexpr int AttachmentChangedElsewhere = 319; // "Přílohu mezitím změnila nebo odstranila ..."
// 238..251 backups, restore and the search index
inline constexpr int KeptBeforeRestore = 238;   // "Předchozí stav databáze je uložen jako záloha:"
inline constexpr int BackupFailed = 239;        // "Zálohu databáze se nepodařilo vytvořit:"
inline constexpr int RestoreFromBackup = 240;   // "obnovit ze zálohy…"
inline constexpr int BackupsCaption = 241;      // "zálohy databáze"
inline constexpr int BackupTaken = 242;         // "pořízeno"
inline constexpr int BackupSize = 243;          // "velikost"
inline constexpr int BackupDevices = 244;       // "zařízení"
inline constexpr int ConfirmRestore = 245;      // "Obnovit databázi ze zálohy? ..."
inline constexpr int RestoreWhileInUse = 246;   // "Databázi nelze obnovit, dokud ji má otevřenou jiný program. ..."
inline constexpr int NotABackup = 247;          // "Soubor není použitelná záloha databáze:"
inline constexpr int RestoredFrom = 248;        // "Databáze byla obnovena ze zálohy:"
// 320.. speed
inline constexpr int DevicesListed = 320;      // "zařízení v seznamu: %1"
inline constexpr int SearchWithoutIndex = 249; // "Server nedovolil založit rejstřík pro vyhledávání ..."
inline constexpr int BuildingSearchIndex = 250; // "sestavuje se rejstřík pro vyhledávání"
inline constexpr int RestoreButton = 251;      // "obnovit"
} // namespace Message
