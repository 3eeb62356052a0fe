/*
 * Runs outside programs as child processes and returns what they print. run() starts a program,
 * waits for it and returns its standard output, or an empty array after a warning. python(),
 * pdfText() and pdfInfo() only build the command line for run() and decode its UTF-8 result.
 */
#include "outsidereader.h"

#include <QDebug>
#include <QFileInfo>
#include <QProcess>

namespace OutsideReader {
namespace {
QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    // A run longer than 60000 ms, a crash and a nonzero exit all count as failure, so an empty
    // result stands both for a failed run and for a program that printed nothing.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << program << "failed:" << p.errorString() << QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return p.readAllStandardOutput();
}
} // namespace

QByteArray python(const QString &script, const QStringList &arguments)
{
    // Debian's own interpreter, which has Debian's modules, before any other on the path.
    const QString program = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                   : QStringLiteral("python3");
    return run(program, QStringList{QStringLiteral("-c"), script} + arguments);
}

QString pdfText(const QString &pdf)
{
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
}

QString pdfInfo(const QString &pdf, const QString &field)
{
    const QStringList lines =
        QString::fromUtf8(run(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf})).split(u'\n');
    // pdfinfo prints "Field: value" lines and the first line that starts with the field name and a
    // colon wins: for "Pages", the line "Pages:    3" gives "3".
    for (const QString &line : lines)
        if (line.startsWith(field + u':'))
            return line.mid(field.size() + 1).trimmed();
    return QString();
}

} // namespace OutsideReader
