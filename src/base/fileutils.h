#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

// Told the size of every block CopyFileBlocks writes, as it writes it.
using CopyBlockObserver = std::function<void(qint64 blockSize)>;

// Copies `source` to `destination` in blocks of at most 8194 bytes until the source's size has
// been copied, letting the event loop run after each block when an application object exists.
// The source is opened read-only, so a running program file can be copied. The destination is
// written to a temporary file beside it and renamed over it at the end: a failure leaves an
// existing destination as it was and no partial copy behind, and a running program file can
// be replaced. Returns false with `error` set to the system's reason on any failure.
bool CopyFileBlocks(const QString &source, const QString &destination, QString *error = nullptr,
                    const CopyBlockObserver &observer = {});

// The system's temporary folder, always ending with '/'.
QString TempFolder();
