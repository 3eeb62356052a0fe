/*
 * Reports program versions in two ways: the running program's from its build constants, and
 * another program file's by scanning its bytes for a marker made of a prefix, four dot-separated
 * numbers and a semicolon. The running binary carries that same marker, so FileVersionText on this
 * program's own file finds it. versionMarker builds the marker text for any version. Both ways end
 * in formatVersion, so a version reads the same however it was found.
 */
#include "base/fileversion.h"

#include <QFile>
#include <QRegularExpression>

namespace {
constexpr char markerPrefix[] = "KX-FILE-VERSION:";

// Kept in the binary so that FileVersionText can find it; `used` stops the linker from
// dropping it.
[[gnu::used]] const char embeddedMarker[] =
    "KX-FILE-VERSION:" QT_STRINGIFY(KX_VERSION_MAJOR) "." QT_STRINGIFY(KX_VERSION_MINOR) "."
        QT_STRINGIFY(KX_VERSION_PATCH) "." QT_STRINGIFY(KX_VERSION_BUILD) ";";
} // namespace

QString formatVersion(int major, int minor, int release, int build)
{
    return QString::asprintf("%d.%02d.%02d.%02d", major, minor, release, build);
}

QString programVersionText()
{
    (void)embeddedMarker;
    return formatVersion(KX_VERSION_MAJOR, KX_VERSION_MINOR, KX_VERSION_PATCH, KX_VERSION_BUILD);
}

QByteArray versionMarker(int major, int minor, int release, int build)
{
    return QByteArray(markerPrefix) + QByteArray::number(major) + '.' + QByteArray::number(minor)
        + '.' + QByteArray::number(release) + '.' + QByteArray::number(build) + ';';
}

QString FileVersionText(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray prefix(markerPrefix);
    // Read in overlapping chunks so that large program files are never loaded whole.
    constexpr qint64 chunk = 1 << 20;
    QByteArray carry;
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)\\.(\\d+);"));
    while (!f.atEnd()) {
        QByteArray data = carry + f.read(chunk);
        qsizetype at = data.indexOf(prefix);
        while (at >= 0) {
            const QString rest = QString::fromLatin1(data.mid(at + prefix.size(), 48));
            const auto m = pattern.match(rest);
            if (m.hasMatch())
                return formatVersion(m.captured(1).toInt(), m.captured(2).toInt(),
                                     m.captured(3).toInt(), m.captured(4).toInt());
            // A prefix not followed by a valid version is passed over, and the search goes on from
            // the next byte.
            at = data.indexOf(prefix, at + 1);
        }
        // The tail of this chunk goes in front of the next read. A marker split across the chunk
        // boundary, or one whose numbers were cut off at the end of the data, is then seen whole
        // on the next pass.
        carry = data.right(prefix.size() + 48);
    }
    return {};
}
