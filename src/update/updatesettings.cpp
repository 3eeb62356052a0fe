/*
 * Reads the [update] keys from the settings, each trimmed and falling back to its built-in value,
 * and builds the server addresses from the base address plus this platform's folder.
 */
#include "update/updatesettings.h"

#include "base/settingsmodel.h"

#include <QSysInfo>
#include <QUrl>

namespace {
const QString section = QStringLiteral("update");

QString orDefault(const QString &value, const QString &fallback)
{
    const QString trimmed = value.trimmed();
    // A value of only spaces counts as empty and gives the fallback.
    return trimmed.isEmpty() ? fallback : trimmed;
}
} // namespace

QString UpdateSettings::builtInServer()
{
    return QStringLiteral("https://update.tarnvik.cz/data/kx/");
}

QString UpdateSettings::builtInPublicKey()
{
    // The maker's release key (scripts/sign-release.sh keygen prints a new one).
    return QStringLiteral("MsHMyxBwiUSpiX6dDyCwMQvnS7nrU21u1sR4c5i71FQ=");
}

UpdateSettings UpdateSettings::from(const SettingsModel &settings)
{
    UpdateSettings result;
    result.server = orDefault(settings.textValue(section, QStringLiteral("server")), builtInServer());
    result.publicKey = orDefault(settings.textValue(section, QStringLiteral("publickey")), builtInPublicKey());
    result.webCzech = orDefault(settings.textValue(section, QStringLiteral("webcs")), QStringLiteral("https://www.tarnvik.cz"));
    result.webInternational = orDefault(settings.textValue(section, QStringLiteral("web")), QStringLiteral("https://www.tarnvik.com"));
    return result;
}

QString UpdateSettings::platform(const QString &kernelType, const QString &cpuArchitecture)
{
    // Qt calls the Windows kernel "winnt"; the server's folders and the signed lists say
    // "windows", as the documentation and the signing script do.
    QString kernel = kernelType.toLower();
    if (kernel == QLatin1String("winnt"))
        kernel = QStringLiteral("windows");
    // For example "winnt" and "x86_64" give "windows-x86_64", and "Linux" with "arm64" gives
    // "linux-arm64".
    return kernel + u'-' + cpuArchitecture.toLower();
}

QString UpdateSettings::platform()
{
    return platform(QSysInfo::kernelType(), QSysInfo::currentCpuArchitecture());
}

QString UpdateSettings::base() const
{
    // An UpdateSettings not made through from() may have an empty server and still gets a usable
    // base.
    QString address = server.isEmpty() ? builtInServer() : server;
    if (!address.endsWith(u'/'))
        address += u'/';
    return address;
}

QString UpdateSettings::versionUrl(const QString &language) const
{
    // For example language "en" on Linux x86_64 gives base + "linux-x86_64/kxaen.php".
    return base() + platform() + QStringLiteral("/kxa") + language + QStringLiteral(".php");
}

QString UpdateSettings::fileUrl(const QString &name) const
{
    // The name is percent-encoded so it stays a single path segment: "a b.zip" becomes
    // "a%20b.zip".
    return base() + platform() + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QString UpdateSettings::logUrl() const
{
    return base() + QStringLiteral("data/logkx.php");
}

QString UpdateSettings::webSite(const QString &languageCode) const
{
    const QString code = languageCode.toLower();
    // Lower-cased first, so "CS" and "Sk" get the Czech site too.
    return code == u"cs" || code == u"sk" ? webCzech : webInternational;
}
