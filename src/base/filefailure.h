#pragma once

#include <QString>

class Lexicon;

// Why a file or folder could not be written or read, told apart so the person reads the cause
// in their own language ("the disk is full") and not only the system's English words.
enum class FileFailure { None, DiskFull, Permission, Missing, NotRegularFile, Other };

// The cause behind a system error number (errno).
FileFailure fileFailureOf(int errnoValue);

// The message-table number naming `cause`; -1 for None and Other.
int fileFailureMessage(FileFailure cause);

// The message table used for the causes by code that has none at hand (the file writer below
// every window and command). The program registers its table at start; without one the
// design texts are used.
void useFailureLexicon(const Lexicon *lexicon);

// "<cause in the person's language> (<system text>)", or the system text alone when the cause
// has no text of its own.
QString fileFailureCause(FileFailure cause, const QString &systemText);

// The same after the file's name: "path: <cause> (<system text>)".
QString fileFailureText(const QString &path, FileFailure cause, const QString &systemText);

// Text number `number` of the table registered with useFailureLexicon (the design text without
// one): for failures told by code that has no message table at hand.
QString failureMessage(int number);
