#pragma once

#include "db/bootstrap.h"

// The passwords a new database gives its two accounts: extra.ini, section setup, keys
// adminpassword and userpassword when set by hand; the built-in values otherwise.
// The program never writes these keys.
DefaultAccounts loadDefaultAccounts(const QString &extraIniPath);
