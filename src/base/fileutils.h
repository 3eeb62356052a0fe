#pragma once

#include <QFile>
#include <QFileDevice>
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
// be replaced. The destination gets the source's permissions, so a copy of a program starts.
// Returns false with `error` set to the reason (its cause named) on any failure.
bool CopyFileBlocks(const QString &source, const QString &destination, QString *error = nullptr,
                    const CopyBlockObserver &observer = {});

// The most a settings, language, filter or list file may hold: such files are a few kilobytes,
// and anything far larger is not one of them.
constexpr qint64 smallFileLimit = 4 * 1024 * 1024;

// The most a report template or a picture it shows may hold.
constexpr qint64 documentFileLimit = 64 * 1024 * 1024;

// The most a file of separated values for import may hold: exports of whole registries run to
// hundreds of megabytes, but the whole file is kept in memory while it is imported.
constexpr qint64 importFileLimit = qint64(1) << 30;

// Reads the whole of `path` when it is a regular file of at most `limit` bytes. A device, a
// FIFO or a folder under that name is refused without waiting on it, and so is a larger file,
// before anything is read. `missing` (when given) tells a file that is not there from one that
// was refused; `error` says which file and why.
bool readRegularFile(const QString &path, QByteArray *data, QString *error = nullptr,
                     qint64 limit = smallFileLimit, bool *missing = nullptr);

// Opens `path` for reading into `file` when it is a regular file of at most `limit` bytes, the
// same checks as readRegularFile without reading it: for files read as a stream (attachments).
// `size` is the size the file states; a file that states 0 may still hold bytes (those under
// /proc do), so a caller that needs the true size reads such a file with readRegularFile.
bool openRegularFile(const QString &path, QFile &file, qint64 *size, QString *error = nullptr, qint64 limit = smallFileLimit);

// Why `path`, where an export or another whole file is to be written, cannot take it: empty
// when it does not exist yet or is a regular file, else the reason (a device, a FIFO, a folder).
QString notAWritableFileReason(const QString &path);

// Why writing `file` failed, in the system's words ("No space left on device", "File too
// large"): QSaveFile sometimes says only "Unknown error", so `savedErrno` (errno taken right
// after the failing call) stands in then.
QString writeErrorText(const QFileDevice &file, int savedErrno);

// The system's temporary folder, always ending with '/'.
QString TempFolder();
