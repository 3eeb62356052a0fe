#include "base/systeminfo.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QThread>

QString languageCode(const QLocale &locale)
{
    const QLocale::Language language = locale.language();
    if (language == QLocale::C || language == QLocale::AnyLanguage)
        return {};
    QString code = QLocale::languageToCode(language, QLocale::ISO639Part1);
    if (code.isEmpty())
        code = QLocale::languageToCode(language); // a language with only a three-letter code
    return code.left(19);
}

QString SystemLocaleInfo()
{
    return languageCode(QLocale::system());
}

QString OperatingSystemName()
{
    const QString name = QSysInfo::prettyProductName();
    if (name.isEmpty() || name.startsWith(QLatin1String("Unknown"), Qt::CaseInsensitive))
        return QStringLiteral("?");
    return name;
}

namespace {
bool anyRoutableInterfaceUp()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        const auto flags = i.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : i.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (!ip.isLoopback() && !ip.isLinkLocal())
                return true;
        }
    }
    return false;
}
} // namespace

bool IsInternetConnected()
{
    // The network information object belongs to the thread that loads it, so it is loaded
    // only on the main thread; the update check's own thread reads one loaded earlier or
    // falls back to the interfaces.
    const QCoreApplication *app = QCoreApplication::instance();
    if (!QNetworkInformation::instance() && app && QThread::currentThread() == app->thread())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (const QNetworkInformation *info = QNetworkInformation::instance()) {
        const auto reachability = info->reachability();
        if (reachability != QNetworkInformation::Reachability::Unknown)
            return reachability == QNetworkInformation::Reachability::Online;
    }
    return anyRoutableInterfaceUp();
}
