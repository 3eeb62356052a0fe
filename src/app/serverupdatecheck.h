#pragma once

#include "app/updatecheck.h"
#include "update/versioncheck.h"

#include <QString>
#include <functional>

struct AppContext;

// The update check that asks the maker's server at start and hands the status-bar text back
// on the user-interface thread.
class ServerUpdateCheck : public UpdateCheck
{
public:
    ServerUpdateCheck(AppContext &context, const QString &programFile);

    // Receives the status-bar text of the result.
    std::function<void(const QString &)> showStatus;
    // Replaces the system's online report (tests).
    std::function<bool()> internetConnected;

    void start() override;
    bool isRunning() const override { return m_check.isRunning(); }
    void stop() override { m_check.stop(); }

private:
    AppContext &m_context;
    QString m_programFile;
    VersionCheck m_check;
};
