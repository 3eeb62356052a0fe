#pragma once

#include "update/newversion.h"
#include "update/updatesettings.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>

class Lexicon;

// The background check at start: one request for the newest version on a thread of its own
// at low priority; the result comes back on the thread that owns this object.
class VersionCheck : public QObject
{
    Q_OBJECT
public:
    explicit VersionCheck(QObject *parent = nullptr);
    ~VersionCheck() override;

    // `internetConnected` replaces the system's online report (tests); empty: the system's.
    void start(const UpdateSettings &settings, const QString &languageCode,
               const std::function<bool()> &internetConnected = {});
    bool isRunning() const;
    // Ends a request still running and waits for the thread; checked() is not sent then.
    void stop();

signals:
    void checked(const NewVersion &result);

private:
    QThread *m_thread = nullptr;
};

// The status-bar text for the check's result: message 70 + "...   ..." + message 71 for a
// newer version, message 72 when the offered version is not newer, and message 283 when the server did not answer, message 278 when its reply names no version, and when the
// check could not be made (no answer, an error, no version).
QString versionCheckStatus(const NewVersion &result, const QString &runningVersion, const Lexicon &lexicon);
