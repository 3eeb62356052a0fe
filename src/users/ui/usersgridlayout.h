#pragma once

#include "base/appcontext.h"

#include <QObject>

class QTableView;
class QTimer;

// The users grid's column layout: kept in grids.ini (section TForm1, grid usersdbgrid) when
// columns are moved or resized, restored when the page shows, and a "výběr sloupců" pop-up.
class UsersGridLayout : public QObject
{
    Q_OBJECT
public:
    UsersGridLayout(AppContext &context, QTableView &grid);

    void restore();
    void save();
    void chooseColumns();

private:
    AppContext &m_context;
    QTableView &m_grid;
    QTimer *m_saveTimer;
    bool m_restoring = false;
};
