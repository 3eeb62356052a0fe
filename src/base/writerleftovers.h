#pragma once

#include <QDateTime>
#include <QString>

// What the program's file writers leave behind when the process is killed between writing a
// file and putting it in place: the temporary file beside the target. They are recognised by
// their names alone, which no person gives a file:
// - "<name>.XXXXXX" (six letters of mixed case): the file writer's temporary file where the
//   file system has no unnamed temporary files (network shares); taken only where <name> is
//   there beside it or has an extension of its own;
// - "<name>.XXXXXX.part": a shipped file being copied into a new program home;
// - ".<name>.<base-36 number>.part": a backup being written, with the engine's "-journal",
//   "-wal" and "-shm" files beside it.
namespace WriterLeftovers {

// Whether `fileName` (a bare name in `folder`) is one of those temporary names.
bool isLeftoverName(const QString &folder, const QString &fileName);

// Removes such files from `folder` (and its subfolders when `deep`, never through links)
// that have not changed since `unchangedSince`: a writer that still runs keeps changing its
// file, or finishes well within that time. Returns the paths removed.
QStringList sweep(const QString &folder, bool deep, const QDateTime &unchangedSince);

// How long a temporary file must lie unchanged before a start takes it for a killed writer's:
// longer than a backup's check of a large database takes.
inline constexpr int quietMinutes = 30;

} // namespace WriterLeftovers
