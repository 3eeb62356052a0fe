#pragma once

#include "base/appcontext.h"
#include "devices/filterfile.h"

#include <QObject>
#include <QPointer>

#include "devices/ui/devicecardwindow.h"
#include "devices/ui/devicegrid.h"

class MainWindow;
class QAction;

// Puts the device list on the main window and connects every action that acts on it: the
// filters, search, exports, the device operations and the card.
class DeviceListActions : public QObject
{
    Q_OBJECT
public:
    DeviceListActions(AppContext &context, MainWindow &window, QObject *parent = nullptr);

    // Start-up: the default filter from the filter file, the "filtry" menu, the list opened.
    void start();

    DeviceGrid *grid() const { return m_grid; }
    DeviceCardWindow *card() const { return m_card; }
    QString defaultStatement() const { return m_context.globals.defaultFilter; }

    // The handlers, by the actions' names.
    void applyFilterLine(int line);
    void restoreDefaultFilter();
    void refreshCurrentFilter();
    void editFilterFile();
    void addDevice();
    void openCurrentDevice();
    void deleteCurrentDevice();
    void rescheduleCurrentDevice();
    void printLabelsOfSelection();
    void showDeviceLog();
    // The SQL page's "filtr/výběr": the typed statement becomes the list's.
    void useStatement(const QString &statement);
    // kxsbinfo and the attachments indicator for the current row.
    void followCurrentDevice();

private:
    QString filterFilePath() const;
    QAction *enable(const char *name, void (DeviceListActions::*handler)());
    void buildFilterMenu(const QList<FilterFile::Entry> &entries);
    // The name the status bar shows for a statement: the caption of the filter line holding it.
    static QString captionOf(const QList<FilterFile::Entry> &entries, const QString &statement);

    AppContext &m_context;
    MainWindow &m_window;
    QPointer<DeviceGrid> m_grid;
    QPointer<DeviceCardWindow> m_card;
};
