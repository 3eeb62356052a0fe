#pragma once

#include "base/gridlayout.h"

#include <QObject>

class Lexicon;
class Prompter;
class QTableView;
class QTimer;

// Keeps one grid's column layout in grids.ini: what is shown, in which order and how wide.
// Columns are known by field name, so a stored layout outlives a change of language or of the
// statement's column order. Moves and resizes are written once they settle; the owner calls
// restore() whenever its model's columns change, and save() at close.
class GridLayoutKeeper : public QObject
{
    Q_OBJECT
public:
    struct Fields
    {
        std::function<QStringList()> names; // field names by the model's column
        GridColumnCatalogue catalogue;
        std::function<QString(const QString &field)> caption; // for the column chooser
    };

    static constexpr int widestColumn = 500;

    GridLayoutKeeper(QTableView &grid, GridLayoutStore store, Fields fields, Prompter &prompter,
                     const Lexicon &lexicon);

    // Writes a change still waiting to settle; the grid's destructor calls it while the
    // header still exists.
    void savePending();

    // The stored layout applied to the grid's current columns (the defaults without one).
    void restore();
    void save();
    // The visible fields in display order.
    QStringList visibleFields() const;
    GridLayout currentLayout() const;
    void applyColumns(const QList<GridLayout::Column> &columns);
    // "výběr sloupců": the chooser, applied and saved when accepted.
    void chooseColumns();
    // "výchozí šířka sloupců": every column at `width`, saved.
    void setWidths(int width);

private:
    void scheduleSave();
    void fitColumns();
    int logicalOf(const QString &field) const;

    QTableView &m_grid;
    GridLayoutStore m_store;
    std::optional<std::optional<GridLayout>> m_stored; // what grids.ini holds, once read
    Fields m_fields;
    Prompter &m_prompter;
    const Lexicon &m_lexicon;
    QTimer *m_saveTimer;
    bool m_applying = false;
};
