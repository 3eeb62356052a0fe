#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Archives as tests make and read them, through libzip directly (not through the program's own
// archive code, which they check).
namespace ZipArchives {

struct Entry
{
    QByteArray name; // stored byte for byte, as a careless or hostile tool would
    QByteArray data;
    bool symlink = false; // stored as a Unix link whose target is `data`
};

// Writes a new archive at `path` (replacing one there), entries deflated in the given order.
bool write(const QString &path, const QList<Entry> &entries);
// The same archive as bytes (empty on failure).
QByteArray bytes(const QList<Entry> &entries);

// The bytes of entry `name`; empty when the archive or the entry is missing.
QByteArray entry(const QString &archive, const char *name);

} // namespace ZipArchives
