#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

#include <functional>

class QTextStream;

// How a long job (an export, a report, an import, a compaction, a backup, a download) tells
// whoever watches it what it is doing and how far it is, and how it learns that it should
// stop. The job calls these on its own thread; a window shows them as a progress dialog with a
// cancel button, a headless command as one line on the terminal. A job that is told to stop
// leaves no partial file and no partial change behind.
class JobProgress
{
public:
    virtual ~JobProgress() = default;

    // What is being done now, in the person's language; `total` is what `advance` counts up to
    // (0 when not known: the display then only shows that something happens).
    void begin(const QString &what, qint64 total = 0)
    {
        m_what = what;
        m_total = total;
        m_done = 0;
        shown(true);
    }
    void advance(qint64 done)
    {
        m_done = done;
        shown(false);
    }
    // `advance` with a total that may have become known only now.
    void advance(qint64 done, qint64 total)
    {
        const bool changed = total != m_total;
        m_total = total;
        m_done = done;
        shown(changed);
    }
    // Called while the engine works on one statement, many times a second: a chance to
    // repaint and take a cancel, nothing more (the connection is busy and takes no statement).
    virtual void keepAlive() {}
    // Polled by the job; true stops it at the next point where it can stop cleanly.
    virtual bool cancelRequested() const { return m_cancel; }
    void requestCancel() { m_cancel = true; }
    // The job is over (done, failed or stopped): the display goes away.
    virtual void finish() {}

    const QString &what() const { return m_what; }
    qint64 total() const { return m_total; }
    qint64 done() const { return m_done; }

protected:
    // The text or the total changed (`changed`), or only the count.
    virtual void shown(bool changed) = 0;

private:
    QString m_what;
    qint64 m_total = 0;
    qint64 m_done = 0;
    bool m_cancel = false;
};

// Watches nothing: for callers that have no display.
class SilentProgress : public JobProgress
{
protected:
    void shown(bool) override {}
};

// Runs `work` on a thread of its own while this thread keeps `progress` alive (a window
// repaints, a cancel is taken) until the work is done; without a progress it runs right here.
// The work must not touch what this thread uses meanwhile (widgets, this thread's connection).
void runBeside(JobProgress *progress, const std::function<void()> &work);

// Calls `finish` when the job's scope ends, whichever way it ends.
class JobProgressScope
{
public:
    explicit JobProgressScope(JobProgress *progress) : m_progress(progress) {}
    ~JobProgressScope()
    {
        if (m_progress)
            m_progress->finish();
    }
    JobProgressScope(const JobProgressScope &) = delete;
    JobProgressScope &operator=(const JobProgressScope &) = delete;

private:
    JobProgress *m_progress;
};

// The headless commands' display: "what: 42 %" (or the count when the total is unknown)
// rewritten in place on one line of a terminal a few times a second, and a line break when the
// job ends. Nothing at all when the stream is not a terminal, so logs and pipes stay clean.
class TerminalProgress : public JobProgress
{
public:
    // `fd` is the descriptor `out` writes to (2 for the error stream).
    TerminalProgress(QTextStream &out, int fd);
    // For tests: shows whatever the descriptor is.
    TerminalProgress(QTextStream &out, bool isTerminal);

    void finish() override;

    bool showing() const { return m_terminal; }

protected:
    void shown(bool changed) override;

private:
    QTextStream &m_out;
    bool m_terminal;
    int m_width = 0; // of the text last written, to blank what is left of a longer one
    bool m_written = false;
    QElapsedTimer m_clock;
};
