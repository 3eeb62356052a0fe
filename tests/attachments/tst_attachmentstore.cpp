/*
 * Tests AttachmentStore on SQLite and PostgreSQL, for both device and contact bindings. It covers
 * content copied whole across BlobChannel chunk borders, refusal of any operation through an id
 * that now belongs to another owner, key reseeding after removals, owner filter statements, reads
 * that keep to one version while another connection replaces the value, engine storage settings,
 * the size limit, the shared sort direction and a failed device delete. initTestCase starts the
 * server through EngineFixture once, each test builds its own EngineCase, and the store is reached
 * through AttachmentStore::of, which returns one object per connection. The helpers write files
 * into a TestHome and read stored content back through writeContent into a QBuffer.
 */
#include "attachments/attachmentstore.h"
#include "attachments/blobchannel.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "db/sqlquery.h"
#include "devices/devicestore.h"
#include "support/devicerows.h"
#include "support/enginefixture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDriver>
#include <QtTest>
#include <sqlite3.h>
#include <functional>
#include <utility>


namespace {
// Bytes that show a lost or shifted chunk: every zero byte and every chunk border differs.
QByteArray pattern(qint64 size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed + i / BlobChannel::chunkSize) & 0xff);
    return bytes;
}

QString writeFile(const TestHome &home, const QString &name, const QByteArray &bytes)
{
    const QString path = home.path(name);
    QFile f(path);
    // An empty path signals that the file could not be opened or was written short.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray stored(AttachmentStore &store, AttachmentBinding binding, qint64 owner, qint64 id, bool *found = nullptr)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // Whatever writeContent wrote is returned even when it reports false; found, when given,
    // receives that result.
    const bool there = store.writeContent(binding, owner, id, out);
    if (found)
        *found = there;
    return out.data();
}

void addBindingRows()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<AttachmentBinding>("binding");
    // Four rows: each engine with the device binding and with the contact binding.
    for (const char *engine : {"sqlite", "postgresql"}) {
        QTest::addRow("%s device", engine) << QString::fromLatin1(engine) << AttachmentBinding::Device;
        QTest::addRow("%s contact", engine) << QString::fromLatin1(engine) << AttachmentBinding::Contact;
    }
}

QList<qint64> keysOf(Database &db, const ListStatement &statement)
{
    SqlQuery q(db);
    // applyTo puts the statement's SQL and bound values into the query, so callers never paste
    // values into text.
    statement.applyTo(q);
    q.open();
    QList<qint64> keys;
    // Takes the first column of each row, in the order the statement returns them; next() reports
    // whether another row came.
    for (bool row = !q.eof(); row; row = q.next())
        keys << q.value(0).toLongLong();
    return keys;
}

// Collects what is written and runs `onFirstWrite` once, after the first bytes came.
class InterruptedSink : public QBuffer
{
public:
    explicit InterruptedSink(std::function<void()> onFirstWrite) : m_onFirstWrite(std::move(onFirstWrite))
    {
        // The buffer opens itself write-only, so it can be handed straight to writeContent.
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        const qint64 written = QBuffer::writeData(data, length);
        if (m_onFirstWrite)
            std::exchange(m_onFirstWrite, nullptr)();
        return written;
    }

private:
    std::function<void()> m_onFirstWrite;
};

QVariant scalar(Database &db, const QString &sql)
{
    SqlQuery q(db);
    q.setSql(sql);
    q.open();
    return q.value(0);
}

QVariant sqlitePragma(Database &db, const char *pragma)
{
    return scalar(db, QString::fromLatin1(pragma));
}

qint64 insertContact(Database &db, const QString &firm)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("insert into contacts(firm) values(:pfirm)"));
    q.bindText(QStringLiteral("pfirm"), firm);
    q.execute();
    // The new key is read through the dialect, which works for each engine.
    return db.dialect().insertedKey(db, QStringLiteral("contacts"), QStringLiteral("contactid"));
}
} // namespace

class TestAttachmentStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        // The PostgreSQL server is started once for all tests, and the failure reason is printed.
        QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
    }

    // The bytes travel whole, across chunk borders, empty files included; the stored name
    // has no folder; the same file added twice is two rows; a change of any size is stored.
    void contentTravelsWhole_data() { addBindingRows(); }
    void contentTravelsWhole()
    {
        QFETCH(QString, engine);
        QFETCH(AttachmentBinding, binding);
        EngineCase e(engine);
        AttachmentStore &store = AttachmentStore::of(e.db);
        QSignalSpy changed(&store, &AttachmentStore::attachmentsChanged);
        TestHome files;
        QVERIFY(QDir().mkpath(files.path("deep/er")));
        // Two full chunks plus 12345 bytes, so the content spans three chunks.
        const QByteArray big = pattern(BlobChannel::chunkSize * 2 + 12345, 7);
        const QString bigPath = writeFile(files, "deep/er/report.pdf", big);
        const QString emptyPath = writeFile(files, "empty.txt", {});

        const qint64 first = store.add(binding, 5, bigPath);
        const qint64 second = store.add(binding, 5, bigPath);
        const qint64 empty = store.add(binding, 5, emptyPath);
        // Owner 6's file shows that the list and the content are kept apart per owner.
        store.add(binding, 6, emptyPath);
        QCOMPARE(changed.size(), 4);
        // The signal's second argument is the owner of the changed attachments.
        QCOMPARE(changed.first().at(1).toLongLong(), 5);

        // Ordered by filesize with false, the rows come largest first: both report.pdf copies,
        // then the empty file.
        const QList<AttachmentStore::Entry> entries = store.list(binding, 5, QStringLiteral("filesize"), false);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].fileName, QStringLiteral("report.pdf"));
        QCOMPARE(entries[1].fileName, QStringLiteral("report.pdf"));
        QCOMPARE(entries[0].size, big.size());
        QCOMPARE(entries[2].id, empty);
        QCOMPARE(stored(store, binding, 5, first), big);
        QCOMPARE(stored(store, binding, 5, second), big);
        QCOMPARE(stored(store, binding, 5, empty), QByteArray());

        // Same size, other bytes; then a different size.
        QByteArray edited = big;
        // Flips bits in the first byte of the second chunk, so the size stays the same and only
        // the bytes differ.
        edited[BlobChannel::chunkSize] = char(edited[BlobChannel::chunkSize] ^ 0x55);
        QVERIFY(store.replaceContent(binding, 5, first, writeFile(files, "edited", edited)));
        QCOMPARE(stored(store, binding, 5, first), edited);
        QCOMPARE(stored(store, binding, 5, second), big);
        const QByteArray shorter = pattern(1000, 3);
        QVERIFY(store.replaceContent(binding, 5, second, writeFile(files, "shorter", shorter)));
        QCOMPARE(stored(store, binding, 5, second), shorter);
        QVERIFY(!e.db.inTransaction());

        // A row removed meanwhile: said, nothing written anywhere.
        QVERIFY(store.remove(binding, 5, second));
        // found starts true, so the check proves writeContent set it to false.
        bool found = true;
        QVERIFY(stored(store, binding, 5, second, &found).isEmpty());
        QVERIFY(!found);
        QVERIFY(!store.replaceContent(binding, 5, second, writeFile(files, "late", "late")));
        // first and empty remain for owner 5.
        QCOMPARE(store.list(binding, 5).size(), 2);
    }

    // A list on another connection that has been overtaken: its number now belongs to another
    // owner's file. Removing, writing out or replacing through it is refused, and the other
    // owner's file stays as it was.
    void staleListTouchesNoOtherOwner_data() { addBindingRows(); }
    void staleListTouchesNoOtherOwner()
    {
        QFETCH(QString, engine);
        QFETCH(AttachmentBinding, binding);
        EngineCase e(engine);
        TestHome files;
        Database other(e.home.folder());
        // A second connection to the same database plays the other program.
        other.open(e.connectionString(QStringLiteral("kx1")));
        AttachmentStore &mine = AttachmentStore::of(e.db);
        AttachmentStore &theirs = AttachmentStore::of(other);
        const qint64 id = mine.add(binding, 1, writeFile(files, "a.txt", "owner one"));
        // Elsewhere: removed, and the freed number handed to owner 2's new file.
        QVERIFY(theirs.remove(binding, 1, id));
        // The freed id is handed out again, here to owner 2.
        QCOMPARE(theirs.add(binding, 2, writeFile(files, "b.txt", "owner two")), id);

        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // Asked as owner 1, writing out is refused and nothing reaches the buffer; replacing and
        // removing are refused as well.
        QVERIFY(!mine.writeContent(binding, 1, id, out));
        QVERIFY(out.data().isEmpty());
        QVERIFY(!mine.replaceContent(binding, 1, id, writeFile(files, "c.txt", "stale")));
        QVERIFY(!mine.remove(binding, 1, id));
        QCOMPARE(stored(mine, binding, 2, id), QByteArray("owner two"));
        QCOMPARE(mine.list(binding, 2).size(), 1);
        QVERIFY(!e.db.inTransaction());
    }

    // After every removal the next key follows the highest remaining one.
    void removalsReseed_data() { addBindingRows(); }
    void removalsReseed()
    {
        QFETCH(QString, engine);
        QFETCH(AttachmentBinding, binding);
        EngineCase e(engine);
        AttachmentStore &store = AttachmentStore::of(e.db);
        TestHome files;
        const QString path = writeFile(files, "a.txt", "a");
        const qint64 one = store.add(binding, 1, path);
        const qint64 two = store.add(binding, 1, path);
        const qint64 three = store.add(binding, 2, path);
        QVERIFY(store.remove(binding, 2, three));
        // After removing three, the next key is again three, one past the highest remaining key
        // (two).
        QCOMPARE(store.add(binding, 2, path), three);
        store.removeAll(binding, 2);
        QCOMPARE(store.list(binding, 2).size(), 0);
        QCOMPARE(store.add(binding, 2, path), three);
        store.removeAll(binding, 2);
        QVERIFY(store.remove(binding, 1, two));
        QVERIFY(store.remove(binding, 1, one));
        QVERIFY(!store.hasAttachments(binding, 1));
        QCOMPARE(store.add(binding, 3, path), 1); // the table was empty
        QVERIFY(store.hasAttachments(binding, 3));
    }

    // The owner filters: a subquery however many owners there are, the name bound.
    void ownerFilters_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void ownerFilters()
    {
        QFETCH(QString, engine);
        EngineCase e(engine);
        AttachmentStore &store = AttachmentStore::of(e.db);
        TestHome files;
        const QString plain = writeFile(files, "plan.pdf", "x");
        // The quotes in this name prove that the filter binds the file name instead of pasting it
        // into SQL.
        const QString quoted = writeFile(files, "O'Brien's plan') or ('1'='1.pdf", "y");
        for (int i = 1; i <= 12; ++i)
            insertDeviceRow(e.db);
        // With no attachments at all, no filter statement is given.
        QVERIFY(!store.ownerFilter(AttachmentBinding::Device, std::nullopt)); // nobody has any
        store.add(AttachmentBinding::Device, 3, plain);
        store.add(AttachmentBinding::Device, 8, quoted);
        store.add(AttachmentBinding::Device, 12, plain);
        store.add(AttachmentBinding::Device, 12, quoted);

        const auto any = store.ownerFilter(AttachmentBinding::Device, std::nullopt);
        QVERIFY(any);
        // Devices come in descending order, each once, although device 12 has two files.
        QCOMPARE(keysOf(e.db, *any), (QList<qint64>{12, 8, 3}));
        const auto byQuoted = store.ownerFilter(AttachmentBinding::Device, QFileInfo(quoted).fileName());
        QVERIFY(byQuoted);
        QCOMPARE(keysOf(e.db, *byQuoted), (QList<qint64>{12, 8}));
        // Names match case-sensitively: "plan.PDF" finds no owner, so no filter is returned.
        QVERIFY(!store.ownerFilter(AttachmentBinding::Device, QStringLiteral("plan.PDF")));

        // Contacts: ordered by firm, then number.
        const qint64 zeta = insertContact(e.db, QStringLiteral("Zeta"));
        const qint64 alfa = insertContact(e.db, QStringLiteral("Alfa"));
        insertContact(e.db, QStringLiteral("Beta"));
        store.add(AttachmentBinding::Contact, zeta, plain);
        store.add(AttachmentBinding::Contact, alfa, plain);
        const auto contacts = store.ownerFilter(AttachmentBinding::Contact, QStringLiteral("plan.pdf"));
        QVERIFY(contacts);
        // Contacts come ordered by firm, Alfa before Zeta; Beta has no attachment and is left out.
        QCOMPARE(keysOf(e.db, *contacts), (QList<qint64>{alfa, zeta}));

        // Far more owners than a chain of "or" terms would survive.
        e.db.execute(QStringLiteral("delete from devicesattachments"));
        Transaction many(e.db);
        SqlQuery insert(e.db);
        // 3000 owner rows are inserted in one transaction, but only the 12 inserted devices exist,
        // so the filter yields 12 keys.
        for (int owner = 1; owner <= 3000; ++owner) {
            insert.setSql(QStringLiteral("insert into devicesattachments(devicenumber,filename) values(:po,'plan.pdf')"));
            insert.bindInt(QStringLiteral("po"), owner);
            insert.execute();
        }
        many.commit();
        const auto wide = store.ownerFilter(AttachmentBinding::Device, QStringLiteral("plan.pdf"));
        QVERIFY(wide);
        QCOMPARE(keysOf(e.db, *wide).size(), 12);
    }

    // A value replaced by another program while it is written out: the reader gets the
    // version it started with whole, or an error, never a mix of the two.
    void readKeepsToOneVersion_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("completes");
        QTest::newRow("sqlite: the first version") << QStringLiteral("sqlite") << true;
        QTest::newRow("postgresql: an error") << QStringLiteral("postgresql") << false;
    }
    void readKeepsToOneVersion()
    {
        QFETCH(QString, engine);
        QFETCH(bool, completes);
        EngineCase e(engine);
        TestHome files;
        const QByteArray first = pattern(BlobChannel::chunkSize * 3 + 5, 1);
        const QByteArray second = pattern(first.size(), 2);
        const qint64 id = AttachmentStore::of(e.db).add(AttachmentBinding::Device, 1, writeFile(files, "a.bin", first));
        const QString secondPath = writeFile(files, "b.bin", second);

        Database other(e.home.folder());
        other.open(e.connectionString(QStringLiteral("kx1")));
        // The first bytes written out trigger a replace from the other connection in the middle of
        // the read.
        InterruptedSink out([&] {
            QVERIFY(AttachmentStore::of(other).replaceContent(AttachmentBinding::Device, 1, id, secondPath));
        });
        bool found = false;
        try {
            found = AttachmentStore::of(e.db).writeContent(AttachmentBinding::Device, 1, id, out);
            // If the read finishes without DbError on an engine expected to throw, the test fails
            // here.
            QVERIFY2(completes, "a changed value was written out");
        } catch (const DbError &) {
            QVERIFY(!completes);
        }
        if (completes) {
            QVERIFY(found);
            QCOMPARE(out.data(), first);
        }
        // Either way, the replacement is what is stored afterwards.
        QCOMPARE(stored(AttachmentStore::of(e.db), AttachmentBinding::Device, 1, id), second);
        other.close();
    }

    // PostgreSQL: values are stored unpacked, so they travel a slice at a time; a database
    // made before keeps its packed values readable and stores the next ones unpacked.
    void packedValuesOfOlderDatabasesTravelWhole()
    {
        EngineCase e(QStringLiteral("postgresql"));
        AttachmentStore &store = AttachmentStore::of(e.db);
        // Lists the attstorage letter of filedata in both tables; 'e' is PostgreSQL's external
        // storage, kept out of line and not compressed.
        const QString storage = QStringLiteral("select string_agg(attrelid::regclass::text || ' ' || attstorage::text, ',' "
                                               "order by attrelid::regclass::text) from pg_attribute "
                                               "where attname='filedata' and attrelid in "
                                               "('devicesattachments'::regclass, 'contactattachments'::regclass)");
        const QString unpacked = QStringLiteral("contactattachments e,devicesattachments e");
        QCOMPARE(scalar(e.db, storage).toString(), unpacked);
        // Switching to extended storage, which may compress, mimics a database made before.
        for (const char *table : {"devicesattachments", "contactattachments"})
            e.db.execute(QStringLiteral("alter table %1 alter column filedata set storage extended").arg(QLatin1String(table)));

        QByteArray text;
        // Repetitive lines over three chunks compress well, so a packed value shows up in its
        // size.
        for (int line = 0; text.size() < BlobChannel::chunkSize * 3; ++line)
            text += "line " + QByteArray::number(line) + " of a long protocol\n";
        TestHome files;
        const QString path = writeFile(files, "protocol.txt", text);
        // A value is packed when its stored size is less than its byte length.
        const auto packed = [&](qint64 id) {
            return scalar(e.db, QStringLiteral("select pg_column_size(filedata) < octet_length(filedata) "
                                               "from devicesattachments where id=%1")
                                    .arg(id))
                .toBool();
        };
        const qint64 old = store.add(AttachmentBinding::Device, 1, path);
        QVERIFY(packed(old));
        QCOMPARE(stored(store, AttachmentBinding::Device, 1, old), text);

        // upgradeSchema sets external storage again; later values are stored unpacked while the
        // old packed one still reads whole.
        e.boot.upgradeSchema();
        QCOMPARE(scalar(e.db, storage).toString(), unpacked);
        const qint64 fresh = store.add(AttachmentBinding::Device, 1, path);
        QVERIFY(!packed(fresh));
        QCOMPARE(stored(store, AttachmentBinding::Device, 1, fresh), text);
        QCOMPARE(stored(store, AttachmentBinding::Device, 1, old), text);
    }

    // SQLite: a new database has large pages; one made with small pages takes them at the
    // compaction after a removal, unless another connection has the file open then.
    void sqliteTakesLargePagesAtCompaction()
    {
        EngineCase e(QStringLiteral("sqlite"));
        QCOMPARE(sqlitePragma(e.db, "PRAGMA page_size").toInt(), 32768);
        QCOMPARE(sqlitePragma(e.db, "PRAGMA journal_mode").toString(), QStringLiteral("wal"));
        // SQLite cannot change the page size of a database in WAL mode, so the journal goes to
        // DELETE for the VACUUM and back to WAL afterwards.
        e.db.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
        e.db.execute(QStringLiteral("PRAGMA page_size=4096"));
        e.db.execute(QStringLiteral("VACUUM"));
        e.db.execute(QStringLiteral("PRAGMA journal_mode=WAL"));
        QCOMPARE(sqlitePragma(e.db, "PRAGMA page_size").toInt(), 4096);

        AttachmentStore &store = AttachmentStore::of(e.db);
        TestHome files;
        const QByteArray bytes = pattern(BlobChannel::chunkSize + 7, 4);
        const QString path = writeFile(files, "a.bin", bytes);
        const qint64 kept = store.add(AttachmentBinding::Device, 1, path);
        {
            Database other(e.home.folder());
            other.open(e.connectionString(QStringLiteral("kx1")));
            QCOMPARE(scalar(other, QStringLiteral("select count(*) from devicesattachments")).toInt(), 1);
            QElapsedTimer timer;
            timer.start();
            // With another connection open, the removal must not wait for it, and the page size
            // stays at 4096.
            store.remove(AttachmentBinding::Device, 1, store.add(AttachmentBinding::Device, 1, path));
            QVERIFY2(timer.elapsed() < 3000, "the removal waited for the other connection");
            QCOMPARE(sqlitePragma(e.db, "PRAGMA page_size").toInt(), 4096);
            QCOMPARE(sqlitePragma(e.db, "PRAGMA journal_mode").toString(), QStringLiteral("wal"));
            other.close();
        }
        // With the other connection closed, the compaction after a removal takes the large pages
        // and keeps WAL; the kept attachment still reads whole.
        store.remove(AttachmentBinding::Device, 1, store.add(AttachmentBinding::Device, 1, path));
        QCOMPARE(sqlitePragma(e.db, "PRAGMA page_size").toInt(), 32768);
        QCOMPARE(sqlitePragma(e.db, "PRAGMA journal_mode").toString(), QStringLiteral("wal"));
        QCOMPARE(stored(store, AttachmentBinding::Device, 1, kept), bytes);
        QCOMPARE(store.list(AttachmentBinding::Device, 1).size(), 1);
    }

    // A file beyond what the engine keeps is refused before anything is written.
    void tooLargeIsRefusedBeforeWriting()
    {
        EngineCase e(QStringLiteral("sqlite"));
        AttachmentStore &store = AttachmentStore::of(e.db);
        // Reaches the raw sqlite3 handle behind the Qt driver to lower the engine's length limit
        // to 8192 bytes.
        sqlite3 *handle = *static_cast<sqlite3 *const *>(e.db.connection().driver()->handle().constData());
        sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, 8192);
        QCOMPARE(store.largestFile(), 4096); // the rest is room for the row around it
        TestHome files;
        const QString small = writeFile(files, "small", pattern(4096, 1));
        const QString large = writeFile(files, "large", pattern(4097, 1));
        const qint64 id = store.add(AttachmentBinding::Device, 1, small);
        try {
            store.add(AttachmentBinding::Device, 1, large);
            QFAIL("a file over the limit was taken");
        } catch (const DbError &error) {
            // The refusal is a DbError of kind "ETooLarge".
            QCOMPARE(error.kind(), QStringLiteral("ETooLarge"));
        }
        QVERIFY_THROWS_EXCEPTION(DbError, store.replaceContent(AttachmentBinding::Device, 1, id, large));
        QCOMPARE(store.list(AttachmentBinding::Device, 1).size(), 1);
        // The refused replace left the original content in place.
        QCOMPARE(stored(store, AttachmentBinding::Device, 1, id), pattern(4096, 1));
    }

    // The title-click direction is one for the connection: descending first, then ascending.
    void sortDirectionIsShared()
    {
        EngineCase e(QStringLiteral("sqlite"));
        AttachmentStore &store = AttachmentStore::of(e.db);
        // Each take flips the value, and any store reached through AttachmentStore::of on this
        // connection sees the same flip.
        QCOMPARE(store.takeSortDirection(), false);
        QCOMPARE(AttachmentStore::of(e.db).takeSortDirection(), true);
        QCOMPARE(store.takeSortDirection(), false);
    }

    // A device whose delete fails keeps its attachments.
    void failedDeviceDeleteKeepsAttachments()
    {
        EngineCase e(QStringLiteral("sqlite"));
        const qint64 number = insertDeviceRow(e.db);
        TestHome files;
        AttachmentStore::of(e.db).add(AttachmentBinding::Device, number, writeFile(files, "a.txt", "a"));
        // The trigger makes every delete on devices fail with its own message.
        e.db.execute(QStringLiteral("create trigger keepdevices before delete on devices "
                                    "begin select raise(abort,'devices are kept'); end"));
        QStringList failures;
        DeviceStore::of(e.db).remove(number, [&](DeviceStore::DeletePart part, const QString &, const QString &text) {
            failures << QStringLiteral("%1 %2").arg(int(part)).arg(text);
        });
        // Exactly one failure is reported, for part 1, carrying the trigger's message.
        QCOMPARE(failures, QStringList{QStringLiteral("1 devices are kept")});
        QVERIFY(!e.db.inTransaction());
        QVERIFY(AttachmentStore::of(e.db).hasAttachments(AttachmentBinding::Device, number));
        // Nothing stays half done: no transaction is left open, and both the attachments and the
        // internal log are kept.
        QVERIFY(DeviceStore::of(e.db).internalLog(number).has_value());
    }
};

// QTEST_GUILESS_MAIN needs no widgets, only a QCoreApplication.
QTEST_GUILESS_MAIN(TestAttachmentStore)
#include "tst_attachmentstore.moc"
