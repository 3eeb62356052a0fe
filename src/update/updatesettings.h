#pragma once

#include <QByteArray>
#include <QString>

class SettingsModel;

// Where updates come from and how they are checked: keys of extra.ini's [update] section,
// which belongs to this installation alone (it is never stored in the database). An empty
// key means the built-in value.
//
//   server     base address of the update server ("https://update.tarnvik.cz/data/kx/")
//   publickey  Base64 Ed25519 public key that release lists must be signed with
//   webcs      the Czech web site, for the languages cs and sk
//   web        the international web site
struct UpdateSettings
{
    QString server;
    QString publicKey;
    QString webCzech;
    QString webInternational;

    static UpdateSettings from(const SettingsModel &settings);

    static QString builtInServer();
    static QString builtInPublicKey();

    // "linux-x86_64", "windows-x86_64": the folder on the server that holds this platform's
    // releases.
    static QString platform();
    // The same name for a kernel and processor as QSysInfo reports them.
    static QString platform(const QString &kernelType, const QString &cpuArchitecture);

    // The server's base address, ending with '/'.
    QString base() const;
    // The version request for the reply language ("cs" or "en"):
    // base + platform + "/kxa" + language + ".php".
    QString versionUrl(const QString &language) const;
    // A file of this platform's release: base + platform + "/" + name.
    QString fileUrl(const QString &name) const;
    // The update log form: base + "data/logkx.php".
    QString logUrl() const;

    // The web site for a language code: the Czech one for cs and sk.
    QString webSite(const QString &languageCode) const;
};
