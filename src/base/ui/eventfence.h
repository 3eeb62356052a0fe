#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// While a job runs on the window's thread and lets the event loop turn now and then, this
// keeps every input away except what goes to `allowed` (the job's dialog, or the box a
// person types into), so nothing starts a second job on the same connection. While the engine
// is inside a statement (`insideStatement`) timers wait too (a timer fires again after its
// interval) and windows other than `allowed`'s do not repaint: painting a list would ask the
// busy connection for rows. Held repaints are asked for again by releaseHeld().
class EventFence : public QObject
{
public:
    explicit EventFence(QWidget *allowed = nullptr);
    ~EventFence() override;

    void setAllowed(QWidget *allowed) { m_allowed = allowed; }
    bool insideStatement = false;
    void releaseHeld();

    // Lets the event loop turn for at most `ms` milliseconds under the fence.
    void pump(bool duringStatement, int ms);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isAllowed(QObject *watched) const;

    QPointer<QWidget> m_allowed;
    QList<QPointer<QWidget>> m_heldRepaints;
};
