#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// The start-up picture (`Tuvodnif`): borderless, above other windows, centred on the screen,
// with a small red progress bar `pb1` under the picture that the start-up steps advance.
class SplashWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SplashWindow(QWidget *parent = nullptr);

    // 0..100; painted at once, since start-up work blocks the event loop meanwhile.
    void setProgress(int percent);
    int progress() const;
    // A line under the bar for a step that takes long (empty: none).
    void setStatusText(const QString &text);
    QString statusText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QProgressBar *m_progress;
    QLabel *m_status;
};
