#pragma once

#include "app/backupservice.h"

#include <QDialog>
#include <QDateTime>
#include <functional>

struct AppContext;
class QPushButton;
class QTableWidget;

// "obnovit ze zálohy…": the backups of the database in a grid (when taken, size, devices),
// and the restore of the chosen one after the person confirms it. Opened with open(); a
// test acts on it while it is open.
class RestoreWindow : public QDialog
{
    Q_OBJECT
public:
    explicit RestoreWindow(AppContext &context, QWidget *parent = nullptr);

    // Reads the folder again.
    void refresh();
    // Restores the backup of the current row, after the question; what happened is shown.
    void restoreCurrent();

    // The moment taken as the restore's "now" (tests fix it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

private:
    AppContext &m_context;
    BackupService m_service;
    QTableWidget *m_grid;
    QPushButton *m_restore;
};
