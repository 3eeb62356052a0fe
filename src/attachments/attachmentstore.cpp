#include "attachments/attachmentstore.h"

#include "attachments/attachmentfiles.h"
#include "attachments/blobchannel.h"
#include "base/fileutils.h"
#include "db/database.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "db/maintenance.h"
#include "db/sqlquery.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {
const AttachmentTable &tableOf(AttachmentBinding binding)
{
    return AttachmentTable::of(binding);
}

} // namespace

AttachmentStore::AttachmentStore(Database &db, QObject *parent) : QObject(parent), m_db(db)
{
    qRegisterMetaType<AttachmentBinding>();
}

AttachmentStore &AttachmentStore::of(Database &db)
{
    return db.single<AttachmentStore>();
}

QStringList AttachmentStore::sortFields()
{
    return {QStringLiteral("filename"), QStringLiteral("filesize")};
}

QList<AttachmentStore::Entry> AttachmentStore::list(Binding binding, qint64 owner, const QString &sortField,
                                                    bool ascending)
{
    const AttachmentTable &t = tableOf(binding);
    // The size is the engine's own note of the stored length: the bytes are not read.
    QString sql = QStringLiteral("select id,%1,filename,length(filedata) as filesize from %2 where %1=:powner")
                      .arg(t.ownerColumn, t.table);
    if (sortFields().contains(sortField))
        sql += QStringLiteral(" order by ") + sortField + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    SqlQuery q(m_db);
    q.setForwardOnly(true);
    q.setSql(sql);
    q.bindInt64(QStringLiteral("powner"), owner);
    q.open();
    QList<Entry> entries;
    for (bool row = !q.eof(); row; row = q.next())
        entries.append({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toLongLong()});
    return entries;
}

bool AttachmentStore::hasAttachments(Binding binding, qint64 owner)
{
    const AttachmentTable &t = tableOf(binding);
    SqlQuery q(m_db);
    q.setSql(m_db.dialect().selectFirstRow(QStringLiteral("id"),
                                           QStringLiteral("from %1 where %2=:powner").arg(t.table, t.ownerColumn)));
    q.bindInt64(QStringLiteral("powner"), owner);
    q.open();
    return !q.eof();
}

std::optional<QString> AttachmentStore::fileName(Binding binding, qint64 id)
{
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("select filename from %1 where id=:pid").arg(tableOf(binding).table));
    q.bindInt64(QStringLiteral("pid"), id);
    q.open();
    if (q.eof())
        return std::nullopt;
    return q.value(0).toString();
}

std::optional<qint64> AttachmentStore::ownerOf(Binding binding, qint64 id)
{
    const AttachmentTable &t = tableOf(binding);
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("select %1 from %2 where id=:pid").arg(t.ownerColumn, t.table));
    q.bindInt64(QStringLiteral("pid"), id);
    q.open();
    if (q.eof())
        return std::nullopt;
    return q.value(0).toLongLong();
}

qint64 AttachmentStore::largestFile()
{
    return BlobChannel::largestValue(m_db);
}

qint64 AttachmentStore::fileLimit()
{
    return std::min(largestFile(), m_fileLimit);
}

std::unique_ptr<QIODevice> AttachmentStore::openSource(const QString &path, qint64 *size)
{
    const qint64 limit = fileLimit();
    const auto refuse = [&](const QString &why) {
        // The one reason a caller may want to tell apart: a file too large to keep.
        const bool tooLarge = QFileInfo(path).isFile() && QFileInfo(path).size() > limit;
        throw DbError(tooLarge ? QStringLiteral("%1: the file is larger than an attachment may be (%2 bytes at most).")
                                     .arg(path)
                                     .arg(limit)
                               : why,
                      tooLarge ? QStringLiteral("ETooLarge") : QStringLiteral("EFOpenError"));
    };
    auto file = std::make_unique<QFile>();
    QString why;
    if (!openRegularFile(path, *file, size, &why, limit))
        refuse(why);
    if (*size > 0)
        return file;
    // A file that states no size may hold bytes all the same (those under /proc do): read to
    // its end instead of storing it empty.
    file.reset();
    auto whole = std::make_unique<QBuffer>();
    QByteArray bytes;
    if (!readRegularFile(path, &bytes, &why, limit))
        refuse(why);
    *size = bytes.size();
    whole->setData(bytes);
    whole->open(QIODevice::ReadOnly);
    return whole;
}

qint64 AttachmentStore::add(Binding binding, qint64 owner, const QString &path)
{
    const AttachmentTable &t = tableOf(binding);
    qint64 size = 0;
    const std::unique_ptr<QIODevice> file = openSource(path, &size);
    qint64 id = 0;
    {
        Transaction transaction(m_db);
        id = BlobChannel::insert(m_db, t.table, t.ownerColumn, owner, QFileInfo(path).fileName(), *file, size);
        transaction.commit();
    }
    emit attachmentsChanged(binding, owner);
    return id;
}

bool AttachmentStore::writeContent(Binding binding, qint64 id, QIODevice &out)
{
    return BlobChannel::read(m_db, tableOf(binding).table, id, out);
}

bool AttachmentStore::replaceContent(Binding binding, qint64 id, const QString &path)
{
    qint64 size = 0;
    const std::unique_ptr<QIODevice> file = openSource(path, &size);
    const std::optional<qint64> owner = ownerOf(binding, id);
    if (!owner)
        return false;
    bool replaced = false;
    {
        Transaction transaction(m_db);
        replaced = BlobChannel::replace(m_db, tableOf(binding).table, id, *file, size);
        transaction.commit();
    }
    if (replaced)
        emit attachmentsChanged(binding, *owner);
    return replaced;
}

void AttachmentStore::reseedAndShrink(Binding binding)
{
    Maintenance::reseedAfterDelete(m_db, tableOf(binding).table, QStringLiteral("id"));
    // Giving the space back is housekeeping: while another list still reads (SQLite refuses
    // to compact then), the rows are gone all the same and the next removal compacts.
    try {
        Maintenance::shrink(m_db);
    } catch (const DbError &) {
    }
}

void AttachmentStore::remove(Binding binding, qint64 id)
{
    const std::optional<qint64> owner = ownerOf(binding, id);
    {
        Transaction transaction(m_db);
        SqlQuery q(m_db);
        q.setSql(QStringLiteral("delete from %1 where id=:pid").arg(tableOf(binding).table));
        q.bindInt64(QStringLiteral("pid"), id);
        q.execute();
        transaction.commit();
    }
    reseedAndShrink(binding);
    if (owner)
        emit attachmentsChanged(binding, *owner);
}

void AttachmentStore::removeAll(Binding binding, qint64 owner)
{
    const AttachmentTable &t = tableOf(binding);
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("delete from %1 where %2=:powner").arg(t.table, t.ownerColumn));
    q.bindInt64(QStringLiteral("powner"), owner);
    q.execute();
    reseedAndShrink(binding);
    emit attachmentsChanged(binding, owner);
}

std::optional<ListStatement> AttachmentStore::ownerFilter(Binding binding, const std::optional<QString> &fileName)
{
    const AttachmentTable &t = tableOf(binding);
    QString owners = QStringLiteral("select %1 from %2").arg(t.ownerColumn, t.table);
    if (fileName)
        owners += QStringLiteral(" where filename=:pfilename");
    SqlQuery q(m_db);
    q.setSql(m_db.dialect().selectFirstRow(t.ownerColumn, owners.mid(owners.indexOf(QLatin1String("from")))));
    if (fileName)
        q.bindText(QStringLiteral("pfilename"), *fileName);
    q.open();
    if (q.eof())
        return std::nullopt;
    // One condition over a subquery, however many owners there are: a chain of "or" terms
    // grows past what the engines can parse.
    ListStatement statement(QStringLiteral("select * from %1 where %2 in (%3) order by %4")
                                .arg(t.ownerTable, t.ownerColumn, owners, t.ownerOrder));
    if (fileName)
        statement.textParameters.append({QStringLiteral("pfilename"), *fileName});
    return statement;
}

bool AttachmentStore::takeSortDirection()
{
    const bool ascending = m_sortAscending;
    m_sortAscending = !m_sortAscending;
    return ascending;
}
