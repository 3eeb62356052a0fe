#pragma once

#include <QIODevice>
#include <QString>
#include <functional>

// The one way the program replaces a file. The bytes go to a temporary file beside the target
// under a private name (QSaveFile: readable by the owner only until it takes the target's
// place), are flushed and synced, and only then renamed over the target; an error half-way
// (a database error, a full disk) or a killed process leaves the old file, or none, in place.
// Exceptions from `write` pass through after the temporary file is dropped. A target that
// exists and is no regular file (a folder, a device, a FIFO) is refused. Failures name their
// cause (disk full, permission, missing folder) in the person's language. The name "-"
// (standardOutputName) writes to standard output instead, for the headless commands.
QString standardOutputName();
bool writeFileWhole(const QString &path, const std::function<void(QIODevice &)> &write, QString *error = nullptr);

// As writeFileWhole, but `write` may give up by returning false (the thing to write has gone
// meanwhile): the old file stays, false comes back with `declined` set and `error` empty.
bool writeFileWholeUnlessDeclined(const QString &path, const std::function<bool(QIODevice &)> &write,
                                  QString *error, bool *declined);

// Puts a copy of `source` (a file built elsewhere, by a library that writes only to a path) in
// place of `target` through writeFileWhole.
bool copyFileWhole(const QString &source, const QString &target, QString *error = nullptr);

// Replaces the folder `folder` all or nothing: a copy of it (or an empty folder when there is
// none) is made beside it, `change` works on that copy (and throws or returns false with
// `error` set to stop), and the copy then takes the folder's place in one exchange. Until
// that exchange the folder is untouched; a failure at any point (a full disk, a refused entry,
// a killed process) leaves it whole. What an earlier killed run left beside the folder is
// cleared first.
bool replaceFolderWhole(const QString &folder, const std::function<bool(const QString &copy, QString *error)> &change,
                        QString *error = nullptr);

// Clears what an interrupted folder replacement left beside `folder`, putting the folder back
// when it was caught between the two renames of the exchange.
void clearFolderReplaceLeftovers(const QString &folder);

// Called, when set, between the writing of a file (or the filling of a folder copy) and its
// rename into place; the fault tests stop the process there.
void setBeforeReplaceHook(void (*hook)(const QString &target));
