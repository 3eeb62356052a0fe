/*
 * Paints each cell of a device row over the row's colour from RowColourRole and turns off the
 * style's own selection and focus look so that colour always shows; a selected cell is then marked
 * with black lines along its top and bottom edges.
 */
#include "devices/ui/duecolourdelegate.h"

#include "devices/devicelistmodel.h"

#include <QApplication>
#include <QPainter>

// Unpacks 0x00BBGGRR with red in the low byte: 0x0000FF80 gives red 0x80, green 0xFF, blue 0.
QColor DueColourDelegate::toColor(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

void DueColourDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    const QColor background = toColor(index.data(DeviceListModel::RowColourRole).toUInt());
    const bool selected = o.state & QStyle::State_Selected;
    painter->fillRect(o.rect, background);
    o.backgroundBrush = background;
    o.palette.setColor(QPalette::Text, Qt::black);
    o.palette.setColor(QPalette::HighlightedText, Qt::black);
    // Without clearing these flags the style would paint its highlight over the due colour.
    o.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    if (index.data(DeviceListModel::InvisibleDateRole).toBool())
        o.text.clear(); // drawn in the background colour: nothing to see
    const QStyle *style = o.widget ? o.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
    if (selected) {
        painter->save();
        QPen pen(Qt::black);
        pen.setWidth(1);
        painter->setPen(pen);
        const QRect r = o.rect.adjusted(0, 0, -1, -1);
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
}
