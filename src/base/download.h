#pragma once

#include <QString>

// Downloads the resource at `url` (following redirects that do not go from https to http) into
// `file`. True on success; false on any failure: no application object, a bad address, a
// refused or broken connection, an HTTP status other than 2xx once redirects are followed, no data for `timeoutMs`
// milliseconds, or a file that cannot be written. The data goes to a temporary file beside
// `file` that replaces it only when everything arrived, so a failure leaves an existing file as
// it was and nothing half-written behind. Runs its own event loop until done, so it works from
// the user-interface thread (windows stay painted) and from a plain QCoreApplication.
bool DownloadUrlToFile(const QString &url, const QString &file, int timeoutMs = 60000);
