#include "base/ui/screenfit.h"

#include <QScreen>
#include <QWidget>

void fitIntoScreen(QWidget *window)
{
    QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    // The frame the window manager adds is known only once the window is shown; before that a
    // usual title bar and border are allowed for.
    QMargins frame(window->geometry().left() - window->frameGeometry().left(),
                   window->geometry().top() - window->frameGeometry().top(),
                   window->frameGeometry().right() - window->geometry().right(),
                   window->frameGeometry().bottom() - window->geometry().bottom());
    if (!window->isVisible() || frame.isNull())
        frame = QMargins(4, 32, 4, 4);
    const QSize inner = room.size().shrunkBy(frame);
    const QSize size = window->size().boundedTo(inner).expandedTo(window->minimumSize().boundedTo(inner));
    if (size != window->size())
        window->resize(size);
    // A window's position is its frame's.
    QRect outer(window->pos(), size.grownBy(frame));
    outer.moveLeft(qBound(room.left(), outer.left(), qMax(room.left(), room.right() + 1 - outer.width())));
    outer.moveTop(qBound(room.top(), outer.top(), qMax(room.top(), room.bottom() + 1 - outer.height())));
    window->move(outer.topLeft());
}
