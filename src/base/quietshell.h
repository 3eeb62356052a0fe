#pragma once

#include "base/shell.h"

// A shell for headless work: it opens and runs nothing and answers every offer with no (the
// person at a terminal is not shown a web site or an editor).
class QuietShell : public Shell
{
public:
    bool openAndWait(const QString &, const QString &) override { return false; }
    bool openWithShell(const QString &, const QString &, const QString &) override { return false; }
    int runAndWait(const QString &, const QString &) override { return 0; }
    int editTextAndWait(const QString &) override { return 0; }
    bool killProcessByName(const QString &) override { return false; }
};
