#pragma once

#include "attachments/attachmentbinding.h"
#include "devices/liststatement.h"

#include <QIODevice>
#include <QList>
#include <QObject>
#include <QString>
#include <limits>
#include <memory>
#include <optional>

class Database;
class QIODevice;

// Every statement on the attachment tables of both bindings, and the one place that announces
// a change to them. The list never reads a file's bytes; the bytes go between files and the
// database in chunks (BlobChannel), so a large attachment costs no more memory than a small
// one. Each connection has one store (`of`). Failing statements throw DbError with the
// engine's text, failing files DbError with the system's text.
class AttachmentStore : public QObject
{
    Q_OBJECT
public:
    using Binding = AttachmentBinding;

    struct Entry
    {
        qint64 id = 0;
        qint64 owner = 0;
        QString fileName;
        qint64 size = 0; // bytes; 0 for an empty or missing content
    };

    explicit AttachmentStore(Database &db, QObject *parent = nullptr);
    static AttachmentStore &of(Database &db);

    Database &database() const { return m_db; }

    // The fields a list can be sorted by ("filename", "filesize").
    static QStringList sortFields();
    // The owner's attachments: in the engine's order, or sorted by one of sortFields().
    QList<Entry> list(Binding binding, qint64 owner, const QString &sortField = {}, bool ascending = true);
    bool hasAttachments(Binding binding, qint64 owner);
    // The stored file name of one attachment; nothing when the row is gone.
    std::optional<QString> fileName(Binding binding, qint64 id);

    // The largest file the engine can keep in one attachment.
    qint64 largestFile();
    // The largest file taken as an attachment: the engine's limit, or the installation's
    // when that is lower (setFileLimit).
    qint64 fileLimit();
    void setFileLimit(qint64 bytes) { m_fileLimit = bytes; }

    // Adds the file at `path` for the owner under its bare file name; gives the new `id`.
    // Only a regular file is read, to its end; one larger than fileLimit() is refused before
    // anything is written.
    qint64 add(Binding binding, qint64 owner, const QString &path);
    // Attachment `id` of `owner`: a number freed by a removal is handed out again, so a list
    // that another installation has overtaken may name a number that is now another owner's
    // file. Each of these acts only on the owner's own attachment and gives false, touching
    // nothing, when the owner has no attachment of that number (any more).
    // Writes the stored content to `out`.
    bool writeContent(Binding binding, qint64 owner, qint64 id, QIODevice &out);
    // Saves the stored content as the file `target`, replacing it only when whole (an error or
    // a kill half-way leaves the old file). False when the owner has no such attachment (`gone`
    // set) or the file could not be written (`error` says why, naming the file); a database
    // error throws.
    bool saveContentAs(Binding binding, qint64 owner, qint64 id, const QString &target, QString *error, bool *gone);
    // Replaces the stored content by the file at `path`.
    bool replaceContent(Binding binding, qint64 owner, qint64 id, const QString &path);
    // Deletes the attachment.
    bool remove(Binding binding, qint64 owner, qint64 id);

    // Deletes all attachments of an owner. After a removal the next key follows the highest
    // remaining one (set while other installations' adds wait) and the freed space goes back.
    void removeAll(Binding binding, qint64 owner);

    // The owner list's statement narrowed to the owners having an attachment named `fileName`
    // (any attachment when not given); nothing when no owner has one. The name is bound, so
    // any character in it is just a character.
    std::optional<ListStatement> ownerFilter(Binding binding, const std::optional<QString> &fileName);

    // The title-click direction shared by every attachment list on this connection: the
    // direction of this click (ascending when true); the next one goes the other way.
    bool takeSortDirection();

signals:
    // Rows of the owner's attachments were added, changed or removed.
    void attachmentsChanged(AttachmentBinding binding, qint64 owner);

private:
    // Whether `id` is an attachment of `owner`; where the engine has row locks, the row stays
    // locked against other writers until the transaction ends.
    bool claim(Binding binding, qint64 owner, qint64 id);
    // Deletes the rows `where` selects and reseeds the keys, in one transaction that other
    // installations' adds wait for; then gives the space back. The number of rows deleted.
    int deleteAndReseed(Binding binding, const QString &where, qint64 owner, qint64 id);
    // The file of an attachment opened for reading, with its true size; throws DbError when it
    // is no regular file or larger than fileLimit().
    std::unique_ptr<QIODevice> openSource(const QString &path, qint64 *size);

    Database &m_db;
    qint64 m_fileLimit = std::numeric_limits<qint64>::max();
    bool m_sortAscending = false;
};
