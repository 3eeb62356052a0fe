#include "app/ui/importentry.h"

#include "base/lexicon.h"
#include "contacts/contactcolumns.h"
#include "contacts/contactlistmodel.h"
#include "contacts/ui/addressbookwindow.h"
#include "devices/devicecolumns.h"
#include "devices/devicelistmodel.h"
#include "devices/ui/devicegrid.h"

#include <QHeaderView>
#include <functional>
#include <QTableView>

namespace {
// A list's columns in the grid's current order under the captions its titles show (the field
// name where a column has no caption), those that `isColumn` knows; `fallback` without a list.
// A hidden column (which the grid keeps after the shown ones) is offered in its place: right
// after the column that comes before it in the list's own order.
QList<ImportWindow::FieldCaption> gridFields(const DeviceListModel &model, const QHeaderView *header,
                                             const std::function<bool(const QString &)> &isColumn,
                                             const std::function<QList<ImportWindow::FieldCaption>()> &fallback)
{
    QList<int> order; // logical indexes
    for (int visual = 0; visual < header->count(); ++visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            order << header->logicalIndex(visual);
    for (int logical = 0; logical < header->count(); ++logical) {
        if (!header->isSectionHidden(logical))
            continue;
        const qsizetype before = logical == 0 ? -1 : order.indexOf(logical - 1);
        order.insert(before + 1, logical);
    }
    QList<ImportWindow::FieldCaption> fields;
    for (const int logical : std::as_const(order)) {
        const QString field = model.fieldName(logical);
        if (!isColumn(field))
            continue;
        const QString caption = model.headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        fields.append({field.toLower(), caption.trimmed().isEmpty() ? field.toLower() : caption});
    }
    if (fields.isEmpty()) {
        fields = fallback();
        for (ImportWindow::FieldCaption &f : fields)
            if (f.caption.trimmed().isEmpty())
                f.caption = f.field;
    }
    return fields;
}
} // namespace

QList<ImportWindow::FieldCaption> deviceImportFields(const DeviceGrid &grid, const Lexicon &lexicon)
{
    return gridFields(
        grid.listModel(), grid.horizontalHeader(), [](const QString &f) { return DeviceColumns::find(f) != nullptr; },
        [&] {
            QList<ImportWindow::FieldCaption> all;
            for (const DeviceColumns::Column &c : DeviceColumns::grid())
                all.append({QString::fromLatin1(c.field), DeviceColumns::caption(QString::fromLatin1(c.field), lexicon)});
            return all;
        });
}

QList<ImportWindow::FieldCaption> contactImportFields(const AddressBookWindow &book, const Lexicon &lexicon)
{
    return gridFields(
        book.listModel(), book.grid()->horizontalHeader(),
        [](const QString &f) { return ContactColumns::find(f) != nullptr; },
        [&] {
            QList<ImportWindow::FieldCaption> all;
            for (const ContactColumns::Column &c : ContactColumns::grid())
                all.append({QString::fromLatin1(c.field), ContactColumns::caption(QString::fromLatin1(c.field), lexicon)});
            return all;
        });
}
