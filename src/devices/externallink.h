#pragma once

#include <QString>

// The device card's external link: a file or folder (absolute, or relative to the program
// home) or anything the desktop can open, such as a web address.
namespace ExternalLink {

// The full path of an existing file or folder the link names, a relative link resolved against
// `home`; empty when it names none.
QString existingPath(const QString &link, const QString &home);

// What the double click hands to the desktop: the full path of an existing file or folder,
// otherwise the text unchanged.
QString openTarget(const QString &link, const QString &home);

// The folder the file dialog starts in: the folder of an existing file the link names; empty
// (where it was last) otherwise.
QString fileDialogStart(const QString &link, const QString &home);

// The link for a chosen file: its path relative to the program home (absolute when no
// relative path exists, as for another drive).
QString linkForFile(const QString &path, const QString &home);

// The folder dialog's start: the link when it names an existing folder, otherwise the root
// folder of the drive the program home is on.
QString folderDialogStart(const QString &link, const QString &home);

// The link for a chosen folder: its full path.
QString linkForFolder(const QString &path);

} // namespace ExternalLink
