#pragma once

// Mirroring of the settings and reports folders into the database, so that installations
// sharing one database share them. The start-up restores before kx.ini is read; the close
// handler stores after the settings are written. Failures throw; the caller shows them.
class FolderMirror
{
public:
    virtual ~FolderMirror() = default;
    virtual void restoreSettingsFolder() = 0;
    virtual void restoreReportsFolder() = 0;
    virtual void storeSettingsFolder() = 0;
    virtual void storeReportsFolder() = 0;
};
