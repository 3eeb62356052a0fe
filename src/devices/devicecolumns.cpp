/*
 * Describes each device grid column: the field name, the message number of its caption or a fixed
 * caption, and whether it is shown by default. find does a case-insensitive linear search of this
 * table, and caption and catalogue both answer through it.
 */
#include "devices/devicecolumns.h"

#include "base/lexicon.h"

namespace DeviceColumns {

const QList<Column> &grid()
{
    // Built once on the first call, so the pointers that find returns stay valid for the rest of
    // the run. Entries with message -1 use the fixed caption: "log" for internallog, an empty
    // caption for alertdays and defaultdate.
    static const QList<Column> columns{
        {"devicenumber", 115, "", true},   {"active", 150, "", false},
        {"devicename", 116, "", true},     {"devicetype", 118, "", true},
        {"invnumber", 122, "", true},      {"serialnumber", 119, "", true},
        {"owner", 120, "", true},          {"ownerid", 151, "", false},
        {"operatorm", 125, "", false},     {"technician", 135, "", false},
        {"location", 124, "", true},       {"workroom", 123, "", true},
        {"accessory", 121, "", true},      {"evidencedate", 126, "", true},
        {"saledate", 127, "", true},       {"setupdate", 128, "", true},
        {"warrantydate", 129, "", true},   {"decommission", 131, "", true},
        {"nextdate", 130, "", true},       {"alertdays", -1, "", false},
        {"category", 117, "", true},       {"intervaldays", 132, "", true},
        {"tariff", 136, "", false},        {"internalnote", 134, "", false},
        {"internallog", -1, "log", false}, {"note", 133, "", true},
        {"defaultdate", -1, "", false},    {"price", 137, "", true},
        {"surveydate", 138, "", false},    {"revisiondate", 139, "", false},
    };
    return columns;
}

const Column *find(const QString &field)
{
    // On a duplicate field name the first match wins.
    for (const Column &c : grid())
        if (field.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QString caption(const QString &field, const Lexicon &lexicon)
{
    const Column *c = find(field);
    // A field missing from the table keeps its own name as its caption.
    if (!c)
        return field;
    return c->message >= 0 ? lexicon.text(c->message) : QString::fromUtf8(c->caption);
}

} // namespace DeviceColumns

const GridColumnCatalogue &DeviceColumns::catalogue()
{
    // The first callback says whether a field has a column and the second whether it is shown by
    // default; the third member is left default-constructed.
    static const GridColumnCatalogue columns{
        [](const QString &field) { return find(field) != nullptr; },
        [](const QString &field) {
            const Column *c = find(field);
            return c && c->shownByDefault;
        },
        {},
    };
    return columns;
}
