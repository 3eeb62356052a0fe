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
inline constexpr int DiskFull = 308;            // "disk je plný"
inline constexpr int PermissionDenied = 309;    // "přístup odepřen"
inline constexpr int FileMissing = 310;         // "soubor nebo složka neexistuje"
inline constexpr int NotRegularFile = 311;      // "není to běžný soubor (složka, zařízení nebo roura)"
inline constexpr int EngineRefused = 312;       // "databázový stroj příkaz odmítl:"
inline constexpr int ArchiveDamaged = 313;      // "Archiv uložený v databázi nelze rozbalit:"
inline constexpr int ArchiveEntry = 314;        // "položka:"
inline constexpr int StartWithoutArchive = 315; // "Spustit program bez rozbalení archivu? ..."
inline constexpr int DropSettingsArchive = 316; // "odstranit archiv nastavení z databáze"
inline constexpr int DropReportsArchive = 317;  // "odstranit archiv sestav z databáze"
inline constexpr int ReallyDropArchive = 318;   // "Opravdu odstranit z databáze uložený archiv ..."
// 320.. speed
inline constexpr int DevicesListed = 320; // "zařízení v seznamu: %1"
} // namespace Message
