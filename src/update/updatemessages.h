/*
 * Defines the numbers under which the update texts are looked up in the message table. The update
 * code passes them to the Lexicon, as in lexicon(UpdateMessage::CheckNotMade) in
 * versionCheckStatus, so each value must match its entry in that table; changing a number changes
 * which text the person sees.
 */
#pragma once

// Numbers of the update texts of the message table.
namespace UpdateMessage {
inline constexpr int SelfUpdateCopyError = 43; // "chyba aktualizace"
inline constexpr int NewVersionExists = 70;
inline constexpr int DetailsInHelpMenu = 71;
inline constexpr int CurrentVersion = 72;
inline constexpr int ContactingServer = 77;
inline constexpr int NoInternet = 78;
inline constexpr int UpdateError = 79;
inline constexpr int FindingUpdate = 80;
inline constexpr int AlreadyCurrent = 81;
inline constexpr int FoundNewVersion = 82;
inline constexpr int Description = 83;
inline constexpr int InstallUpdate = 84;
inline constexpr int MayTakeMinutes = 85;
inline constexpr int Priority = 86;
inline constexpr int PriorityLow = 87;
inline constexpr int PriorityMedium = 88;
inline constexpr int PriorityHigh = 89;
inline constexpr int CheckingVersion = 90;
inline constexpr int RenamedProgram = 92;
inline constexpr int BackingUp = 93;
inline constexpr int Downloading = 94;
inline constexpr int DownloadFailed = 95;
inline constexpr int Restarting = 96;
inline constexpr int NotPossibleHere = 280;
inline constexpr int OpenWebSite = 281;
inline constexpr int BackupFailedGoOn = 282;
inline constexpr int CheckNotMade = 283;
inline constexpr int Refused = 284;
inline constexpr int BadSignature = 285;
inline constexpr int FileDiffers = 286;
inline constexpr int NotNewer = 287;
inline constexpr int NotBareName = 288;
inline constexpr int NotListed = 289;
inline constexpr int OtherPlatform = 290;
inline constexpr int OldProgramStillRuns = 291;
inline constexpr int ReplaceFailed = 292;
inline constexpr int SendsCompanyName = 293;
inline constexpr int ManifestUnreadable = 294;
inline constexpr int BadPublicKey = 295;
inline constexpr int ServerUnreachable = 296;
inline constexpr int DownloadTimedOut = 297;
inline constexpr int DownloadCancelled = 298;
inline constexpr int DownloadTooLarge = 299;
// Listed last although its number is lower than the others; only the value matters, not the place
// in the namespace.
inline constexpr int NoVersionInReply = 278;
} // namespace UpdateMessage
