/*
 * Turns a list of due devices into ready-to-save e-mail texts, one per owner. owners reads each
 * requested contact and keeps those with a plain address. build groups the devices by owner and
 * writes each message's headers through mailboxHeader and headerText, followed by a base64 UTF-8
 * body. The header helpers fold lines to stay within 76 characters and turn non-ASCII text into
 * RFC 2047 encoded words, so every message stays 7-bit. parseMailbox or defaultSender supplies the
 * sender, whose domain also ends each Message-ID.
 */
#include "devices/duedigest.h"

#include "db/database.h"
#include "db/sqlquery.h"

#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>

namespace DueDigest {

bool isPlainAddress(const QString &email)
{
    // The local part takes atext characters and dots, and the domain takes one or more labels of
    // letters, digits and hyphens. Blanks, angle brackets, commas and double quotes match nowhere,
    // so a display name or a second address is refused.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$"));
    return plain.match(email).hasMatch();
}

QList<Owner> owners(Database &db, const QList<qint64> &ids)
{
    QList<Owner> result;
    for (qint64 id : ids) {
        // Ids below 1 are skipped without a query; each other id costs one query, and the result
        // keeps the order of `ids`.
        if (id < 1)
            continue;
        SqlQuery q(db);
        q.setSql(QStringLiteral("select firm,firstname,lastname,email from contacts where contactid=:pcontactid"));
        q.bindInt64(QStringLiteral("pcontactid"), id);
        q.open();
        if (q.eof())
            continue;
        const QString email = q.value(3).toString().trimmed();
        if (!isPlainAddress(email))
            continue;
        // First and last name joined by a blank; when both are empty the firm stands in, and that
        // may be empty too.
        QString name = (q.value(1).toString().trimmed() + u' ' + q.value(2).toString().trimmed()).trimmed();
        if (name.isEmpty())
            name = q.value(0).toString().trimmed();
        result.append({id, name, email});
    }
    return result;
}

namespace {
constexpr int lineLimit = 76; // a header line that holds encoded words (RFC 2047)

bool isAsciiText(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

QString flattened(const QString &text)
{
    QString flat = text;
    flat.replace(u'\r', u' ').replace(u'\n', u' ').replace(u'\t', u' ');
    return flat.simplified();
}

// RFC 2047 "B" encoded words of at most 75 characters, apart by a folding line break; the
// first one fits the `used` characters the line already has. A word ends before a blank where
// it can (the blank opens the next one, so no reader splits a name's word), else on a whole
// character.
QByteArray encodedWords(const QString &text, int used)
{
    static const QByteArray open = "=?UTF-8?B?", close = "?=";
    // The size of one encoded word: 10 for the opening, 4 base64 characters per started group of 3
    // UTF-8 bytes, and 2 for the close.
    const auto length = [](const QString &piece) { return open.size() + ((piece.toUtf8().size() + 2) / 3) * 4 + close.size(); };
    QByteArray out;
    // Example: after "Subject: " used is 9, so room is 67 and the first word holds 12 + 4*13 = 64,
    // which is up to 39 UTF-8 bytes; each later word, behind its folding blank, holds up to 45
    // bytes.
    int room = std::min(lineLimit - used, 75);
    QString piece;
    const auto flush = [&](const QString &words) {
        if (!out.isEmpty())
            out += "\r\n ";
        out += open + words.toUtf8().toBase64() + close;
        room = 75; // the next line: its folding blank and one word of at most 75
    };
    // Walking code points rather than UTF-16 units keeps a surrogate pair inside one word, so no
    // word's base64 holds half a character.
    const QList<uint> codes = text.toUcs4();
    for (uint code : codes) {
        const QString character = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        if (!piece.isEmpty() && length(piece + character) > room) {
            const qsizetype blank = piece.lastIndexOf(u' ');
            // A blank at position 0 is the one carried over from the previous split, so it is not
            // a split point; the blank found here stays at the start of the next piece.
            if (blank > 0) {
                flush(piece.left(blank));
                piece = piece.mid(blank);
            } else {
                flush(piece);
                piece.clear();
            }
        }
        piece += character;
    }
    if (!piece.isEmpty())
        flush(piece);
    return out;
}

// An unstructured header value: plain ASCII as it stands, anything else as encoded words;
// line breaks never pass.
QByteArray headerText(const QString &text, int used)
{
    const QString flat = flattened(text);
    if (isAsciiText(flat))
        return flat.toLatin1();
    return encodedWords(flat, used);
}

QByteArray bodyBase64(const QByteArray &body)
{
    const QByteArray encoded = body.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

// A host name that may stand after the "@" of an address.
QString plainHost(const QString &host)
{
    static const QRegularExpression domain(QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$"));
    // An empty host name, or one with an underscore, falls back to localhost, so the sender's
    // address still passes isPlainAddress.
    return domain.match(host).hasMatch() ? host : QStringLiteral("localhost");
}
} // namespace

bool parseMailbox(const QString &text, Mailbox *result)
{
    const QString t = text.trimmed();
    // A bare address is tried first; `result` is written only when true is returned.
    if (isPlainAddress(t)) {
        *result = {QString(), t};
        return true;
    }
    // The name is everything before a final "<...>"; being lazy, it leaves the blanks before "<"
    // to \s*. The address may hold no further angle bracket.
    static const QRegularExpression named(QStringLiteral("^(.*?)\\s*<([^<>]*)>$"));
    const QRegularExpressionMatch m = named.match(t);
    if (!m.hasMatch() || !isPlainAddress(m.captured(2).trimmed()))
        return false;
    QString name = m.captured(1).trimmed();
    // A quoted name loses its quotes and backslash escapes, so "\"Servis, s.r.o.\"" yields Servis,
    // s.r.o.; mailboxHeader quotes it again because of the comma and dots.
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"')) {
        name = name.mid(1, name.size() - 2);
        name.replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    }
    if (name.contains(u'\r') || name.contains(u'\n'))
        return false;
    *result = {name, m.captured(2).trimmed()};
    return true;
}

Mailbox defaultSender()
{
    return {QStringLiteral("Tarnvik"), QStringLiteral("tarnvik@") + plainHost(QSysInfo::machineHostName())};
}

QByteArray mailboxHeader(const Mailbox &mailbox, int used)
{
    const QByteArray address = '<' + mailbox.address.toLatin1() + '>';
    const QString name = flattened(mailbox.name);
    if (name.isEmpty())
        return mailbox.address.toLatin1();
    QByteArray phrase;
    if (!isAsciiText(name)) {
        phrase = encodedWords(name, used);
    } else {
        // atext and blanks go as they stand; anything else in a quoted string.
        static const QRegularExpression atoms(QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~ -]+$"));
        // Atoms and blanks need no quoting; a name with a dot, comma, parenthesis or other special
        // becomes a quoted string, with a backslash before each backslash and quote.
        if (atoms.match(name).hasMatch()) {
            phrase = name.toLatin1();
        } else {
            QString quoted = name;
            quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
            phrase = '"' + quoted.toLatin1() + '"';
        }
    }
    // The length of the phrase's last line: what follows the last LF of folded encoded words,
    // otherwise the whole phrase plus `used`. Example: "To: " (4) and a 40-character name give 44;
    // with a 35-character "<address>", 44 + 1 + 35 = 80 exceeds 76, so the address moves to a
    // folded line.
    const qsizetype lastLine = phrase.size() - (phrase.lastIndexOf('\n') + 1) + (phrase.contains('\n') ? 0 : used);
    return phrase + (lastLine + 1 + address.size() > lineLimit ? "\r\n " : " ") + address;
}

QList<Message> build(const QList<DueDevice> &devices, const QList<Owner> &owners, const Mailbox &from,
                     const QString &subject, const QDateTime &now)
{
    const Mailbox sender = from.address.isEmpty() ? defaultSender() : from;
    const QString domain = sender.address.section(u'@', 1);
    QList<Message> result;
    for (const Owner &owner : owners) {
        Message m;
        m.owner = owner;
        for (const DueDevice &d : devices)
            if (d.ownerid == owner.contactid)
                m.devices.append(d);
        if (m.devices.isEmpty())
            continue;
        QByteArray head;
        // The `used` values 6, 4 and 9 are the lengths of "From: ", "To: " and "Subject: ".
        head += "From: " + mailboxHeader(sender, 6) + "\r\n";
        head += "To: " + mailboxHeader({owner.name, owner.email}, 4) + "\r\n";
        head += "Subject: " + headerText(subject, 9) + "\r\n";
        head += "Date: " + now.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
        // Milliseconds, contact id and a random 64-bit number in base 36, so two digests built for
        // the same owner in the same millisecond still get different ids.
        head += "Message-ID: <" + QByteArray::number(now.toMSecsSinceEpoch()) + '.' + QByteArray::number(owner.contactid) + '.'
                + QByteArray::number(QRandomGenerator::system()->generate64(), 36) + '@' + domain.toLatin1() + ">\r\n";
        head += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        QString body;
        for (const DueDevice &d : m.devices) {
            // Passing devicename and location in one arg() call fills %3 and %4 in a single pass,
            // so a "%" inside a device name is not taken as a marker.
            body += QStringLiteral("%1  %2  %3  %4")
                        .arg(d.nextdate.date().toString(QStringLiteral("dd.MM.yyyy")))
                        .arg(d.number)
                        .arg(d.devicename, d.location);
            body += d.plan.isEmpty() ? QStringLiteral("\r\n") : QStringLiteral("  ") + d.plan + QStringLiteral("\r\n");
        }
        m.text = head + bodyBase64(body.toUtf8());
        result.append(m);
    }
    return result;
}

QString fileName(const Message &message)
{
    return QStringLiteral("due-%1.eml").arg(message.owner.contactid);
}

} // namespace DueDigest
