/*
 * Implements the terminal progress line and the helper that runs a job on a worker thread.
 * TerminalProgress redraws one line behind a carriage return, at most every 200 ms unless forced.
 * finish forces a last draw and ends the line. runBeside re-reports the count from the calling
 * thread while the work runs, so the progress's display hook keeps being called there.
 */
#include "base/jobprogress.h"

#include <QTextStream>
#include <QThread>

#include <atomic>
#include <thread>

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

namespace {
constexpr qint64 redrawMs = 200;
}

// A stream that writes into a string (a test's) is no terminal, whatever the descriptor is.
TerminalProgress::TerminalProgress(QTextStream &out, int fd) : TerminalProgress(out, !out.string() && isatty(fd) != 0) {}

TerminalProgress::TerminalProgress(QTextStream &out, bool isTerminal) : m_out(out), m_terminal(isTerminal) {}

void TerminalProgress::shown(bool force)
{
    if (!m_terminal)
        return;
    // Unforced redraws within 200 ms of the last one are dropped. The very first draw always
    // happens, because the clock has not been started yet.
    if (!force && m_clock.isValid() && m_clock.elapsed() < redrawMs)
        return;
    m_clock.start();
    QString text = what();
    // Integer division: 3 done of 8 shows 37 %. A count past the total is clamped and shows 100 %.
    if (total() > 0)
        text += QStringLiteral(": %1 %").arg(qBound(qint64(0), done() * 100 / total(), qint64(100)));
    else if (done() > 0)
        text += QStringLiteral(": %1").arg(done());
    const int width = int(text.size());
    // Pads with blanks to the previous width, so a shorter text overwrites every character of a
    // longer one that the carriage return returned over.
    if (width < m_width)
        text += QString(m_width - width, u' ');
    m_width = width;
    m_out << '\r' << text;
    m_out.flush();
    m_written = true;
}

void TerminalProgress::finish()
{
    if (!m_terminal || !m_written)
        return;
    shown(true);
    m_out << Qt::endl;
    m_written = false;
    m_width = 0;
}

void runBeside(JobProgress *progress, const std::function<void()> &work)
{
    if (!progress) {
        work();
        return;
    }
    std::atomic<bool> finished = false;
    std::thread worker([&] {
        work();
        finished = true;
    });
    // Every 15 ms the current count is reported again, so that shown runs on this thread. The loop
    // ends only after work returns, and join then ends the thread.
    while (!finished) {
        progress->advance(progress->done());
        QThread::msleep(15);
    }
    worker.join();
}
