#pragma once

#include "devices/duelist.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class Database;

// The due digest: one e-mail per owner (an address book contact with an e-mail address) that
// lists the owner's devices due soon. Devices without such an owner get no message.
namespace DueDigest {

struct Owner
{
    qint64 contactid = 0;
    QString name;
    QString email;
};

struct Message
{
    Owner owner;
    QList<DueDevice> devices;
    QByteArray text; // the whole message, RFC 5322 with CRLF line ends
};

// Whether an address may go into a header as it stands: one addr-spec, no line break, no
// characters that would start another header or address.
bool isPlainAddress(const QString &email);

// A sender or recipient: a display name (may be empty) and a plain address.
struct Mailbox
{
    QString name;
    QString address;
};

// Reads a `from` setting: "servis@example.cz", "Servis Novák <servis@example.cz>" or
// "\"Servis, s.r.o.\" <servis@example.cz>". False when it holds no single plain address.
bool parseMailbox(const QString &text, Mailbox *result);

// The sender used when no `from` is set: the program at this computer.
Mailbox defaultSender();

// A mailbox as a header writes it (RFC 5322): a name of plain words as it stands, one with
// specials (",", "(", ...) quoted, one beyond ASCII as RFC 2047 encoded words; `used` is how
// much of the first line the header's name already takes. Lines are folded to stay within 76.
QByteArray mailboxHeader(const Mailbox &mailbox, int used);

// The owners with an address among `ids`, read from the address book (contacts); owners whose
// address is missing or not plain are left out. Engine errors pass as DbError.
QList<Owner> owners(Database &db, const QList<qint64> &ids);

// Groups the devices by owner and builds one message per owner that has an address, each
// with From, To, Subject, Date and a Message-ID of its own. `from` is the sender (read with
// parseMailbox; the caller refuses one that is not), `subject` the title.
QList<Message> build(const QList<DueDevice> &devices, const QList<Owner> &owners, const Mailbox &from,
                     const QString &subject, const QDateTime &now);

// The file name of an owner's message: "due-<contactid>.eml".
QString fileName(const Message &message);
} // namespace DueDigest
