#pragma once

// Mirroring of the settings and reports folders into the database, so that installations
// sharing one database share them. The start-up restores before kx.ini is read; the close
// handler stores after the settings are written. This base does nothing.
class FolderMirror
{
public:
    virtual ~FolderMirror() = default;
    virtual void restoreSettingsFolder() {}
    virtual void restoreReportsFolder() {}
    virtual void storeSettingsFolder() {}
    virtual void storeReportsFolder() {}
};

// The background update check started at the end of the start-up. This base does nothing.
class UpdateCheck
{
public:
    virtual ~UpdateCheck() = default;
    virtual void start() {}
    virtual bool isRunning() const { return false; }
    virtual void stop() {}
};
