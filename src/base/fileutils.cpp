#include "base/fileutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {
constexpr qint64 copyBlockSize = 8194;

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}
} // namespace

bool CopyFileBlocks(const QString &source, const QString &destination, QString *error,
                    const CopyBlockObserver &observer)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, source + QStringLiteral(": ") + in.errorString());
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return fail(error, destination + QStringLiteral(": ") + out.errorString());

    const qint64 size = in.size();
    QByteArray block(int(copyBlockSize), Qt::Uninitialized);
    qint64 copied = 0;
    while (copied < size) {
        const qint64 wanted = qMin(copyBlockSize, size - copied);
        const qint64 got = in.read(block.data(), wanted);
        if (got <= 0) {
            // A read error, or the source shrank while being copied.
            out.cancelWriting();
            return fail(error, source + QStringLiteral(": ")
                                   + (got < 0 ? in.errorString()
                                              : QStringLiteral("the file ended before its size was read")));
        }
        if (out.write(block.constData(), got) != got) {
            out.cancelWriting();
            return fail(error, destination + QStringLiteral(": ") + out.errorString());
        }
        copied += got;
        if (observer)
            observer(got);
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    in.close();
    if (!out.commit())
        return fail(error, destination + QStringLiteral(": ") + out.errorString());
    return true;
}

QString TempFolder()
{
    QString folder = QDir::tempPath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}
