#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What a grid knows of its own columns, handed to the layout by the subsystem that owns the
// grid: which fields it can show at all, and which show when no layout names them.
struct GridColumnCatalogue
{
    std::function<bool(const QString &field)> isColumn;
    std::function<bool(const QString &field)> shownByDefault;
    // Optional: the field an older stored name stands for (a layout once keyed by captions).
    std::function<QString(const QString &storedName)> fieldFor;
};

// The column layout of a grid as kept in grids.ini: one section per window, holding Qt's
// header state and, by field name, each column's width and visibility in display order. The
// list by name is what headless exports and a grid over a differently shaped result go by.
struct GridLayout
{
    struct Column
    {
        QString field;
        int width = 0;
        bool visible = true;
    };
    QByteArray headerState;
    QList<Column> columns; // display order

    // The fields a grid over `resultFields` shows, in display order. Fields the layout does
    // not name follow in result order with their default visibility; fields outside the grid's
    // column table (externallink) never show. Without a layout: the defaults.
    static QStringList visibleFields(const QStringList &resultFields, const std::optional<GridLayout> &layout,
                                     const GridColumnCatalogue &catalogue);
};

class GridLayoutStore
{
public:
    // `gridsIni`: the program home's grids.ini; `section`: the window; `grid`: the grid's name.
    GridLayoutStore(const QString &gridsIni, const QString &section, const QString &grid);

    static QString defaultPath(const QString &homeFolder); // <home>/grids.ini

    // Nothing when the file or the section holds no layout of this grid.
    std::optional<GridLayout> load() const;
    bool save(const GridLayout &layout, QString *error = nullptr) const;

private:
    QString m_path;
    QString m_section;
    QString m_grid;
};
