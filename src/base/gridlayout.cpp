/*
 * Decides which result fields a grid shows, and keeps a grid's column layout in an INI file.
 * GridLayoutStore stores each grid under its window's section as "<grid>.HeaderState" (base64 of
 * the header state) and "<grid>.Columns" (a comma list of field:width:visible). load parses these
 * into a GridLayout and save writes them back, and IniFile leaves the file's other lines as they
 * were. visibleFields then merges a loaded layout with the grid's catalogue and the columns the
 * result actually has.
 */
#include "base/gridlayout.h"

#include "base/inifile.h"

#include <QDir>

QStringList GridLayout::visibleFields(const QStringList &resultFields, const std::optional<GridLayout> &layout,
                                      const GridColumnCatalogue &catalogue)
{
    QStringList shown;
    QStringList named;
    // Maps a layout's field name to the result's own spelling, compared without regard to case. It
    // returns empty when the result lacks the field, so layout entries for absent fields are
    // dropped.
    auto inResult = [&](const QString &field) {
        for (const QString &f : resultFields)
            if (f.compare(field, Qt::CaseInsensitive) == 0)
                return f;
        return QString();
    };
    if (layout) {
        for (const Column &c : layout->columns) {
            const QString f = inResult(c.field);
            if (f.isEmpty() || !catalogue.isColumn(f))
                continue;
            // Every named field is remembered in lower case, whether shown or hidden, so that the
            // default pass below does not bring back a field the layout hides.
            named << f.toLower();
            if (c.visible)
                shown << f;
        }
    }
    // Fields the layout does not name follow in result order. Example: result A, B, C are all
    // shown by default and the layout is "C:80:1,A:60:0"; the grid shows C, then B.
    for (const QString &f : resultFields) {
        if (catalogue.isColumn(f) && catalogue.shownByDefault(f) && !named.contains(f.toLower()))
            shown << f;
    }
    return shown;
}

GridLayoutStore::GridLayoutStore(const QString &gridsIni, const QString &section, const QString &grid)
    : m_path(gridsIni)
    , m_section(section)
    , m_grid(grid)
{
}

QString GridLayoutStore::defaultPath(const QString &homeFolder)
{
    return QDir(homeFolder).filePath(QStringLiteral("grids.ini"));
}

std::optional<GridLayout> GridLayoutStore::load() const
{
    IniFile ini;
    // A missing file loads as empty and so ends at the check below, while an unreadable one ends
    // here. In both cases there is no layout.
    if (!ini.load(m_path))
        return std::nullopt;
    const QString state = ini.readString(m_section, m_grid + QStringLiteral(".HeaderState"));
    const QString columns = ini.readString(m_section, m_grid + QStringLiteral(".Columns"));
    if (state.isEmpty() && columns.isEmpty())
        return std::nullopt;
    GridLayout layout;
    layout.headerState = QByteArray::fromBase64(state.toLatin1());
    // "field:width:visible,field:width:visible,..."
    for (const QString &item : columns.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(u':');
        if (parts.value(0).trimmed().isEmpty())
            continue;
        GridLayout::Column c;
        c.field = parts.value(0).trimmed();
        c.width = parts.value(1).toInt();
        // A missing third part means visible, and only an explicit 0 hides. "Name:120" gives width
        // 120 and visible. "Name" alone gives width 0, because toInt of an empty part yields 0.
        c.visible = parts.value(2, QStringLiteral("1")).trimmed() != QLatin1String("0");
        layout.columns << c;
    }
    return layout;
}

bool GridLayoutStore::save(const GridLayout &layout, QString *error) const
{
    IniFile ini;
    // The existing file is loaded first so that other grids' entries survive the rewrite. A
    // missing file starts empty; an unreadable one stops the save before anything is written.
    if (!ini.load(m_path, IniFile::Encoding::Utf8, error))
        return false;
    QStringList columns;
    for (const GridLayout::Column &c : layout.columns)
        columns << QStringLiteral("%1:%2:%3").arg(c.field).arg(c.width).arg(c.visible ? 1 : 0);
    ini.writeString(m_section, m_grid + QStringLiteral(".HeaderState"), QString::fromLatin1(layout.headerState.toBase64()));
    ini.writeString(m_section, m_grid + QStringLiteral(".Columns"), columns.join(u','));
    return ini.save(m_path, error);
}
