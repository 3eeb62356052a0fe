#pragma once

#include <QElapsedTimer>
#include <QObject>

class QWidget;

// For timing the start-up: when the environment variable KX_QUIT_AFTER_FIRST_PAINT is set, the
// program ends right after the device list has first been painted with rows in it, and prints
// to standard error how long that took since the process began ("first paint: N ms"). Nothing
// is written on the way out (the window is not closed, so its settings stay as they were).
class FirstPaintExit : public QObject
{
    Q_OBJECT
public:
    static bool wanted();
    // Watches `list` (the grid's viewport); the object lives as long as the list.
    static void watch(QWidget *list);

    // Milliseconds since the process began (on Linux from the kernel's start time, which
    // includes loading the libraries; elsewhere since the first call).
    static qint64 sinceProcessStart();
    // While timing, prints when a start-up step has finished ("step: NAME N ms"), with the
    // processor time used so far.
    static void mark(const char *step);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FirstPaintExit(QWidget *list);
    bool m_done = false;
};
