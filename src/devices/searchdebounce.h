#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Typing into a search box: the search is asked for a short moment after the last change,
// not for every letter, and only for the text as it then stands. A text that comes while the
// wait runs replaces the one waiting, so a search that has not started yet is never run.
class SearchDebounce : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultDelayMs = 250;

    explicit SearchDebounce(QObject *parent = nullptr, int delayMs = defaultDelayMs);

    // The box's text changed.
    void textChanged(const QString &text);
    // Enter: the waiting text is searched at once.
    void flush();
    // Escape, or the list was given another statement: nothing waiting is searched.
    void cancel() { m_timer.stop(); }
    bool isWaiting() const { return m_timer.isActive(); }

signals:
    void searchRequested(const QString &text);

private:
    QTimer m_timer;
    QString m_waiting;
};
