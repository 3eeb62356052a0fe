#pragma once

class Database;
class JobProgress;

// While one lives, a statement that the engine works on for long on this connection keeps the
// job's display alive and stops when the job is cancelled: SQLite calls back every few
// thousand steps, the display repaints, and a cancel interrupts the statement (it then fails,
// and nothing it would have changed stays). The callback runs inside the engine: whatever it
// does may not use the connection. Other engines run their statement without callbacks.
class StatementWatch
{
public:
    StatementWatch(Database &db, JobProgress *progress);
    ~StatementWatch();
    StatementWatch(const StatementWatch &) = delete;
    StatementWatch &operator=(const StatementWatch &) = delete;

    // True while the engine is inside one of this connection's callbacks: nothing may start
    // a statement on it then.
    static bool insideCallback();

private:
    static int callback(void *self);

    void *m_handle = nullptr;
    JobProgress *m_progress;
    StatementWatch *m_outer = nullptr;
};
