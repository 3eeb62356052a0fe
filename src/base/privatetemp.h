#pragma once

#include <QString>

// The program's own temporary folder: one folder per user below the system's temporary folder
// (mode 0700, refused when another user owns it or it is a link), and in it one folder per
// running process. Copies of attachments opened for editing, the preview's e-mail hand-off and
// the log view live there, out of reach of other users of the machine. A start removes the
// folders of processes that no longer run, so what a killed program left behind goes too.
namespace PrivateTemp {

// This process's folder, made on first use, ending with '/'; empty with `error` set when it
// cannot be made safely.
QString folder(QString *error = nullptr);

// Removes the folders of processes of this user that no longer run.
void clearLeftovers();

// Removes this process's folder with everything in it (at close).
void removeOwn();

} // namespace PrivateTemp
