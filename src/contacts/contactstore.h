#pragma once

#include "db/rowguard.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

class JobProgress;
class Database;

// One contact as the detail window edits it. phone3, item1 to item3 and contacttype are not
// part of it: the detail window leaves them as they are.
struct ContactRecord
{
    qint64 contactid = 0;
    QString firm, firstname, lastname, street, city, postcode, country;
    QString companyId, vatid; // the columns id and vatid
    QString phone1, phone2, im, email, www, note;
    bool blacklisted = false; // pico >= 1
    // The stored pico: only a positive value puts the contact on the black list, and any other
    // value stays as it is while the box is not changed.
    qint32 pico = 0;
    double fee = 0.0;

    // The row as the store read it, and what a save of the record as loaded would write (by
    // column): a save writes only what differs from the latter, and only while the row still
    // holds the former. Empty for a record that was not loaded.
    QVariantMap storedRow;
    QVariantMap loadedValues;
    // The pico a save writes: the stored value while `blacklisted` still says what it says,
    // else 1 or 0.
    qint32 picoToSave() const { return blacklisted == (pico >= 1) ? pico : (blacklisted ? 1 : 0); }

    // Nothing typed in any field (a new contact that was left as it was inserted).
    bool isBlank() const;
};

// Every statement of the address book, and the one place that announces a change to the
// contacts. The statements that give a contact's name to the devices it owns live here too;
// the device views hear of them through the device store. Failing statements throw DbError.
class ContactStore : public QObject
{
    Q_OBJECT
public:
    explicit ContactStore(Database &db, QObject *parent = nullptr);
    static ContactStore &of(Database &db);

    // Inserts an empty contact and gives its key, read back through the dialect.
    qint64 insertEmpty();
    std::optional<ContactRecord> load(qint64 contactid);
    // Writes the fields the record changed since it was loaded, unless somebody else changed
    // the same fields meanwhile (see RowGuard), and gives a changed name to every device the
    // contact owns; all or nothing. A conflict or a deleted row writes nothing and says so.
    // After a save the record remembers the row as saved.
    RowGuard::Result save(ContactRecord &record);

    // Whether the contact has at least one attachment.
    bool hasAttachments(qint64 contactid);
    int attachmentCount(qint64 contactid);
    // The countries in use, as the detail window's box offers them.
    QStringList countries();
    // How many devices name one of the contacts as their owner.
    int ownedDeviceCount(const QList<qint64> &contactids);

    // Deletes each contact, its attachments and its owner links (the devices keep their owner
    // text) in one transaction; `afterEach(i)` runs after contact i. A failure rolls
    // everything back and throws.
    void remove(const QList<qint64> &contactids, const std::function<void(int)> &afterEach = {});
    // Gives unused space back to the system, after a delete of several contacts.
    // The database compacted; false when `progress` cancelled it (nothing changed).
    bool shrink(JobProgress *progress = nullptr);

    // Makes the contact the owner of a device (number and name).
    void assignOwner(qint64 devicenumber, qint64 contactid, const QString &firm);

    // The field names of the table, asked without reading a row.
    QStringList fieldNames();

    void announceChanged(const QList<qint64> &contactids = {});

signals:
    // Contacts were inserted, changed or deleted; empty when it may be any.
    void contactsChanged(const QList<qint64> &contactids);

private:
    Database &m_db;
};
