#pragma once

#include "base/jobprogress.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>

class QLabel;
class QObject;
class QProgressBar;
class QPushButton;
class QWidget;
class EventFence;

// A long job watched from a window: a small window-modal dialog with what is being done, a
// bar and a cancel button, shown only when the job outlasts a short delay. Meanwhile the
// window repaints, and every input except to the dialog waits (a click on the list or a menu
// cannot start a second job on the same connection). While the engine is inside a statement
// (keepAlive) timers wait too and only the dialog repaints, so nothing asks the busy
// connection for rows.
class ProgressDialog : public JobProgress
{
public:
    static constexpr int defaultDelayMs = 400;

    explicit ProgressDialog(QWidget *parent, int delayMs = defaultDelayMs);
    ~ProgressDialog() override;

    void keepAlive() override;
    void finish() override;

    // The dialog once shown (objectName "prubehdlg"); null before.
    QDialog *dialog() const { return m_dialog; }
    // The dialog of the job running over `window` now, if it shows (for tests and for
    // windows that want to know).
    static QDialog *showingOver(QWidget *window);

protected:
    void shown(bool changed) override;

private:
    void pump(bool insideStatement);
    void build();
    void refresh();

    QPointer<QWidget> m_parent;
    int m_delayMs;
    QElapsedTimer m_clock;
    QElapsedTimer m_lastPump;
    QPointer<QDialog> m_dialog;
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
    EventFence *m_fence = nullptr;
    bool m_finished = false;
};
