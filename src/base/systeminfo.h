#pragma once

#include <QLocale>
#include <QString>

// The ISO 639 language code of the system's default locale ("cs", "en"), at most 19 characters;
// empty when the locale names no language (the C or POSIX locale), so that the caller falls
// back to the design language.
QString SystemLocaleInfo();

// The same for a given locale; SystemLocaleInfo applies it to QLocale::system().
QString languageCode(const QLocale &locale);

// The name of the operating system and its version as the system gives it ("Debian GNU/Linux 12
// (bookworm)", "Windows 10 Version 22H2"); "?" when unknown.
QString OperatingSystemName();

// Whether the system reports a connection to the internet. Uses the platform's network
// information where one is available; otherwise (or when it cannot tell) whether any network
// interface other than loopback is up with a routable address. Never waits on the network.
bool IsInternetConnected();
