/*
 * Saves and restores the users grid's header state in the grids file under TForm1/usersdbgrid, and
 * adds a context-menu action for picking the visible columns. Header moves and resizes restart a
 * 300 ms single-shot timer, so a drag writes once it has settled. restore sets m_restoring, so the
 * header changes it makes itself schedule no save. The column pop-up applies its choices and saves
 * straight away.
 */
#include "users/ui/usersgridlayout.h"

#include "base/apphome.h"
#include "base/lexicon.h"
#include "base/prompter.h"
#include "base/gridlayout.h"
#include "base/ui/captionset.h"
#include "base/ui/columnchooser.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>

namespace {
GridLayoutStore storeFor(const AppContext &context)
{
    // The path is derived from the program home on every call, so each load and save builds a
    // fresh store.
    return GridLayoutStore(GridLayoutStore::defaultPath(context.home.folder()), QStringLiteral("TForm1"),
                           QStringLiteral("usersdbgrid"));
}
} // namespace

// Parented to the grid, so it is deleted together with the grid.
UsersGridLayout::UsersGridLayout(AppContext &context, QTableView &grid)
    : QObject(&grid), m_context(context), m_grid(grid), m_saveTimer(new QTimer(this))
{
    // A drag fires many resize signals: write once it has settled.
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(300);
    connect(m_saveTimer, &QTimer::timeout, this, &UsersGridLayout::save);
    QHeaderView *header = m_grid.horizontalHeader();
    header->setSectionsMovable(true);
    const auto schedule = [this] {
        if (!m_restoring)
            m_saveTimer->start();
    };
    connect(header, &QHeaderView::sectionMoved, this, schedule);
    connect(header, &QHeaderView::sectionResized, this, schedule);

    auto *choose = new QAction(QStringLiteral("výběr sloupců"), &m_grid);
    choose->setObjectName(QStringLiteral("usersdbgridcolumns"));
    connect(choose, &QAction::triggered, this, &UsersGridLayout::chooseColumns);
    m_grid.setContextMenuPolicy(Qt::ActionsContextMenu);
    m_grid.addAction(choose);
    CaptionSet &captions = CaptionSet::following(this, QStringLiteral("TForm1"), m_context.languages);
    captions.add(choose, QStringLiteral("výběr sloupců"));
    captions.apply(m_context.languages);
}

void UsersGridLayout::restore()
{
    const auto layout = storeFor(m_context).load();
    // With no stored layout, or one without header bytes, the grid stays as built.
    if (!layout || layout->headerState.isEmpty())
        return;
    m_restoring = true;
    m_grid.horizontalHeader()->restoreState(layout->headerState);
    // Column 0 is hidden after restoreState, since the stored state could show it.
    m_grid.setColumnHidden(0, true); // the key stays hidden whatever was stored
    m_restoring = false;
}

void UsersGridLayout::save()
{
    // A direct call makes any pending timed save redundant, so the timer is stopped.
    m_saveTimer->stop();
    GridLayout layout;
    QHeaderView *header = m_grid.horizontalHeader();
    layout.headerState = header->saveState();
    const QAbstractItemModel *model = m_grid.model();
    // Columns are listed in visual order, each with its caption, width and visibility. Without a
    // model, only the header state is written.
    for (int visual = 0; model && visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        layout.columns.append({model->headerData(logical, Qt::Horizontal).toString(), header->sectionSize(logical),
                               !header->isSectionHidden(logical)});
    }
    QString error;
    if (!storeFor(m_context).save(layout, &error))
        m_context.prompter.error(m_context.lexicon(0), error);
}

void UsersGridLayout::chooseColumns()
{
    const QAbstractItemModel *model = m_grid.model();
    if (!model)
        return;
    // The chooser is deleted when it closes, and the accepted handler below reads its columns
    // before that.
    auto *chooser = new ColumnChooser(m_context.prompter, m_context.lexicon(2), &m_grid);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    QList<ColumnChooser::Column> columns;
    // The key column (0) is never offered.
    for (int i = 1; i < model->columnCount(); ++i) {
        const QString caption = model->headerData(i, Qt::Horizontal).toString();
        // The field is the column number as text, and toInt turns it back when the choice is
        // applied.
        columns.append({QString::number(i), caption, !m_grid.isColumnHidden(i)});
    }
    chooser->setColumns(columns);
    connect(chooser, &QDialog::accepted, this, [this, chooser] {
        for (const ColumnChooser::Column &c : chooser->columns())
            m_grid.setColumnHidden(c.field.toInt(), !c.visible);
        // Saved at once rather than waiting for header signals.
        save();
    });
    chooser->open();
}
