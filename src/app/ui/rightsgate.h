#pragma once

#include "users/userrights.h"

#include <QString>

class MainWindow;
class SqlPage;

// Puts the logged-in person's rights on the main window: what they may not do is disabled,
// with a tooltip that says why, so neither a click nor a shortcut reaches it. The handlers
// behind these controls ask the same rights again before they act.
namespace RightsGate {

// The menu entries each area covers.
QStringList actionsOf(UserRights::Area area);
// The settings pages (tab objectNames) whose values every installation shares.
QStringList sharedSettingsPages();

void apply(const UserRights &rights, MainWindow &window, SqlPage *sqlPage, const QString &why);

} // namespace RightsGate
