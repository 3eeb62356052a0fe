#include "db/statementwatch.h"

#include "base/jobprogress.h"
#include "db/enginehandle.h"

#include <QHash>

namespace {
// SQLite's virtual machine steps between two callbacks: a few thousand keep the display
// lively without slowing the statement measurably.
constexpr int stepsBetweenCallbacks = 20000;

QHash<sqlite3 *, StatementWatch *> &watches()
{
    static QHash<sqlite3 *, StatementWatch *> all;
    return all;
}

int callbackDepth = 0;
} // namespace

StatementWatch::StatementWatch(Database &db, JobProgress *progress) : m_progress(progress)
{
    sqlite3 *handle = progress ? sqliteHandleOf(db) : nullptr;
    if (!handle)
        return;
    m_handle = handle;
    m_outer = watches().value(handle, nullptr);
    watches().insert(handle, this);
    sqlite3_progress_handler(handle, stepsBetweenCallbacks, &StatementWatch::callback, this);
}

StatementWatch::~StatementWatch()
{
    auto *handle = static_cast<sqlite3 *>(m_handle);
    if (!handle)
        return;
    if (m_outer) {
        watches().insert(handle, m_outer);
        sqlite3_progress_handler(handle, stepsBetweenCallbacks, &StatementWatch::callback, m_outer);
    } else {
        watches().remove(handle);
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    }
}

bool StatementWatch::insideCallback()
{
    return callbackDepth > 0;
}

int StatementWatch::callback(void *self)
{
    auto *watch = static_cast<StatementWatch *>(self);
    if (callbackDepth > 0) // the display asked for a statement after all: never nest
        return 0;
    ++callbackDepth;
    watch->m_progress->keepAlive();
    const bool stop = watch->m_progress->cancelRequested();
    --callbackDepth;
    return stop ? 1 : 0;
}
