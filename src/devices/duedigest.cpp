#include "devices/duedigest.h"

#include "db/database.h"
#include "db/sqlquery.h"

#include <QHash>
#include <QRegularExpression>

namespace DueDigest {

bool isPlainAddress(const QString &email)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$"));
    return plain.match(email).hasMatch();
}

QList<Owner> owners(Database &db, const QList<qint64> &ids)
{
    QList<Owner> result;
    for (qint64 id : ids) {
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
        QString name = (q.value(1).toString().trimmed() + u' ' + q.value(2).toString().trimmed()).trimmed();
        if (name.isEmpty())
            name = q.value(0).toString().trimmed();
        result.append({id, name, email});
    }
    return result;
}

namespace {
// An unstructured header value: plain ASCII as it stands, anything else as an RFC 2047
// encoded word; line breaks never pass.
QByteArray headerText(const QString &text)
{
    QString flat = text;
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    bool ascii = true;
    for (QChar c : flat)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            ascii = false;
    if (ascii)
        return flat.toLatin1();
    return "=?UTF-8?B?" + flat.toUtf8().toBase64() + "?=";
}

QByteArray bodyBase64(const QByteArray &body)
{
    const QByteArray encoded = body.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}
} // namespace

QList<Message> build(const QList<DueDevice> &devices, const QList<Owner> &owners, const QString &from,
                     const QString &subject, const QDateTime &now)
{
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
        if (isPlainAddress(from))
            head += "From: " + from.toLatin1() + "\r\n";
        head += "To: " + (owner.name.isEmpty() ? QByteArray() : headerText(owner.name) + ' ') + '<'
                + owner.email.toLatin1() + ">\r\n";
        head += "Subject: " + headerText(subject) + "\r\n";
        head += "Date: " + now.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
        head += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        QString body;
        for (const DueDevice &d : m.devices) {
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
