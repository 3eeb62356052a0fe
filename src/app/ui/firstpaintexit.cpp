#include "app/ui/firstpaintexit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <ctime>
#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace {
const char variable[] = "KX_QUIT_AFTER_FIRST_PAINT";

#ifdef Q_OS_LINUX
// The process's start in milliseconds since boot: field 22 of /proc/self/stat, in clock ticks,
// counted after the command name (which may hold blanks and brackets).
qint64 processStartSinceBoot()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // After the name come the state (field 3) and the rest: start time is field 22.
    bool ok = false;
    const qint64 ticks = fields.value(22 - 3).toLongLong(&ok);
    const long perSecond = sysconf(_SC_CLK_TCK);
    return ok && perSecond > 0 ? ticks * 1000 / perSecond : -1;
}
#endif
} // namespace

bool FirstPaintExit::wanted()
{
    return qEnvironmentVariableIsSet(variable);
}

void FirstPaintExit::watch(QWidget *list)
{
    if (list)
        new FirstPaintExit(list);
}

FirstPaintExit::FirstPaintExit(QWidget *list) : QObject(list)
{
    sinceProcessStart(); // starts the fallback clock
    list->installEventFilter(this);
}

qint64 FirstPaintExit::sinceProcessStart()
{
#ifdef Q_OS_LINUX
    timespec now{};
    const qint64 start = processStartSinceBoot();
    if (start >= 0 && clock_gettime(CLOCK_BOOTTIME, &now) == 0)
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000 - start;
#endif
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

void FirstPaintExit::mark(const char *step)
{
    if (!wanted())
        return;
    long long cpu = -1;
#ifdef Q_OS_LINUX
    timespec used{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) == 0)
        cpu = qint64(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
#endif
    std::fprintf(stderr, "step: %s %lld ms (cpu %lld ms)\n", step, static_cast<long long>(sinceProcessStart()), cpu);
}

bool FirstPaintExit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && !m_done) {
        // The view's first paint may come before its rows; only a paint with rows counts.
        const auto *view = qobject_cast<const QAbstractItemView *>(watched->parent());
        if (!view || !view->model() || view->model()->rowCount() > 0) {
            m_done = true;
            // After this paint has finished.
            QTimer::singleShot(0, this, [] {
                mark("painted");
                std::fprintf(stderr, "first paint: %lld ms\n", static_cast<long long>(sinceProcessStart()));
                std::fflush(stderr);
                QApplication::exit(0);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}
