#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// Paints every cell of a device row in the row's due colour with black text; unset dates
// (before the placeholder plus ten days) are left blank. The current row keeps a frame so it
// can still be seen and followed from the keyboard.
class DueColourDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // 0x00BBGGRR as the settings keep it.
    static QColor toColor(quint32 bgr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
