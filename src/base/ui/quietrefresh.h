#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QWidget;

// Refreshes a view for changes another installation made, at a moment that does not get in the
// person's way: not while a window opened modally over the view (a card) is open, and not
// while they are typing into a line edit of the view's window (a search box). A request made
// then waits and is tried again every second; several requests make one refresh.
class QuietRefresh : public QObject
{
    Q_OBJECT
public:
    QuietRefresh(QWidget *view, std::function<void()> refresh);

    void request();
    bool isPending() const { return m_pending; }
    // Whether the person is busy over the view right now.
    bool personIsBusy() const;

private:
    void tryNow();

    QPointer<QWidget> m_view;
    std::function<void()> m_refresh;
    QTimer m_retry;
    bool m_pending = false;
};
