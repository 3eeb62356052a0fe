#pragma once

#include "update/newversion.h"
#include "update/updatesettings.h"

#include <QByteArray>
#include <QString>
#include <functional>

class JobProgress;

// The maker's update server: the version request, the update log and downloads. Every call
// blocks its thread in an event loop of its own until done, so it works on the user-interface
// thread (windows stay painted) and on the update check's own thread.
class UpdateServer
{
public:
    explicit UpdateServer(const UpdateSettings &settings);

    using Cancelled = std::function<bool()>;

    // What stopped a download, so the person is told it in their language.
    enum class Failure {
        None,
        Unreachable, // no connection, a refused or broken one, an HTTP error status
        TimedOut,    // no data for timeoutMs, or the whole took longer than overallLimitMs
        Cancelled,   // the person cancelled
        TooLarge,    // more bytes than the signed list states
        Disk,        // the file could not be written (disk full, permission)
    };

    // Whether the system is online; the system's report unless a test replaces it.
    std::function<bool()> internetConnected;
    // No data for this long ends a request.
    int timeoutMs = 30000;
    // A download that has not ended after this long is stopped, however slowly data trickles.
    int overallLimitMs = 20 * 60 * 1000;

    const UpdateSettings &settings() const { return m_settings; }

    // Asks for the newest version in `language` ("cs" or "en"). Offline: the empty record.
    // Any failure (network, HTTP status, XML, priority) is in `error`. `cancelled` is asked
    // now and then; when it says yes the request ends with an error.
    NewVersion fetchNewestVersion(const QString &language, const Cancelled &cancelled = {}) const;

    // Posts the update log ("klic" = company name, "verze" = running version); every failure
    // is ignored.
    void sendLog(const QString &company, const QString &version) const;

    // Downloads `url` into `file` (created or emptied). Refuses more than `maxSize` bytes
    // (when not negative). `progress` follows the bytes and is asked now and then whether to
    // stop. False with `error` set (the address or file and the detail) and `failure` telling
    // what went wrong.
    bool download(const QString &url, const QString &file, qint64 maxSize, JobProgress *progress, QString *error,
                  Failure *failure = nullptr) const;

private:
    UpdateSettings m_settings;
};
