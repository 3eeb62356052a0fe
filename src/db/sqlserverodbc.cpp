/*
 * Builds the ODBC connection text for SQL Server from the keys of an mssql.udl connection string,
 * for FreeTDS off Windows or the SQL Server ODBC driver on Windows. translate() is the entry
 * point: it splits the server address with parseDataSource(), reads the encryption and login keys
 * through firstOf(), takes a password from PasswordSource when the login is not integrated, and
 * escapes each value with odbcValue(). For FreeTDS it also returns a configuration section that
 * the ODBC text names instead of the host. setQueryTimeout() reaches past Qt to the ODBC statement
 * handle to set a per-statement timeout.
 */
#include "db/sqlserverodbc.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <QStandardPaths>

#include <sql.h>
#include <sqlext.h>

namespace SqlServerOdbc {

namespace {

// Trimmed and case-insensitive; "sspi" and "mandatory" also count, so Integrated Security=SSPI and
// Encrypt=Mandatory both switch the setting on, and an empty value is false.
bool isTrue(const QString &value)
{
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("1")
        || v == QLatin1String("sspi") || v == QLatin1String("mandatory");
}

// The keys are tried in the order given, and the first one present wins even if its value is
// empty; with none present the result is empty.
QString firstOf(const ConnectionString &cs, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        if (cs.contains(QLatin1String(key)))
            return cs.value(QLatin1String(key));
    return {};
}

// Only looks at whether a key is present, never at its value.
bool hasAny(const ConnectionString &cs, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        if (cs.contains(QLatin1String(key)))
            return true;
    return false;
}

// Default means no encryption key at all; Unknown means a value none of the other cases accept.
enum class Encryption { Default, Required, Strict, Optional, Off, Unknown };

// Order matters: "strict" is tested before isTrue(), and "mandatory" falls into Required through
// isTrue(). For example, " Strict " gives Strict and "maybe" gives Unknown.
Encryption encryptionOf(const ConnectionString &cs)
{
    // OLE DB providers name it "Use Encryption for Data"; the newer driver "Encrypt".
    const QString value = firstOf(cs, {"Encrypt", "Use Encryption for Data"}).trimmed().toLower();
    if (value.isEmpty())
        return Encryption::Default;
    if (value == QLatin1String("strict"))
        return Encryption::Strict;
    if (isTrue(value))
        return Encryption::Required;
    if (value == QLatin1String("optional"))
        return Encryption::Optional;
    if (value == QLatin1String("false") || value == QLatin1String("no") || value == QLatin1String("0"))
        return Encryption::Off;
    return Encryption::Unknown;
}

} // namespace

QString PasswordSource::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/tarnvik/mssql-password");
}

// Reads the environment once, here; a variable that is set but empty still counts as set and later
// means an empty password.
PasswordSource PasswordSource::current()
{
    PasswordSource source;
    source.environmentSet = qEnvironmentVariableIsSet(qPrintable(environmentVariable()));
    if (source.environmentSet)
        source.fromEnvironment = qEnvironmentVariable(qPrintable(environmentVariable()));
    source.file = defaultFile();
    return source;
}

// The environment wins over the file. A missing file gives an empty password with no error, so no
// PWD is sent. Only the first line of the file is used, without its line ending: "secret\r\nmore"
// gives "secret".
QString PasswordSource::password(QString *error) const
{
    if (environmentSet)
        return fromEnvironment;
    if (file.isEmpty() || !QFileInfo::exists(file))
        return {};
    const QFileInfo info(file);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Any group or other permission bit refuses the file; the owner's own bits are not checked.
    if (!info.isFile() || (info.permissions() & others)) {
        if (error)
            *error = QStringLiteral("The password file %1 must be a plain file that only its owner can read "
                                    "(chmod 600 %1).")
                         .arg(QDir::toNativeSeparators(file));
        return {};
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read the password file %1.").arg(QDir::toNativeSeparators(file));
        return {};
    }
    // Reads at most 4096 bytes, so a longer first line is cut.
    QString line = QString::fromUtf8(f.read(4096));
    const qsizetype end = line.indexOf(u'\n');
    if (end >= 0)
        line.truncate(end);
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

// "tcp:db1\\SALES,1433" gives host db1, instance SALES and port 1433. A port that is not a number
// in 1..65535 is dropped, but the text after the last comma is still removed. A LocalDB name is
// kept whole as the host and never split.
ServerAddress parseDataSource(const QString &dataSource)
{
    ServerAddress address;
    QString text = dataSource.trimmed();
    if (text.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        text = text.mid(4);
    if (text.startsWith(QLatin1String("(localdb)"), Qt::CaseInsensitive)) {
        address.localDb = true;
        address.host = text;
        return address;
    }
    const qsizetype comma = text.lastIndexOf(u',');
    if (comma >= 0) {
        bool ok = false;
        const int port = text.mid(comma + 1).trimmed().toInt(&ok);
        if (ok && port > 0 && port < 65536)
            address.port = port;
        text = text.left(comma).trimmed();
    }
    const qsizetype slash = text.indexOf(u'\\');
    if (slash >= 0) {
        address.instance = text.mid(slash + 1).trimmed();
        text = text.left(slash).trimmed();
    }
    // "." and "(local)" are this computer, as the Windows providers read them.
    if (text.isEmpty() || text == QLatin1String(".") || text.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
        text = QStringLiteral("localhost");
    address.host = text;
    return address;
}

// A value containing ';', '{', '}', '=' or whitespace is wrapped in braces with each '}' doubled,
// so "p;w}d" becomes "{p;w}}d}". An empty value comes back unchanged.
QString odbcValue(const QString &value)
{
    bool plain = true;
    for (const QChar c : value)
        plain = plain && c != u';' && c != u'{' && c != u'}' && c != u'=' && !c.isSpace();
    if (plain)
        return value;
    QString escaped = value;
    escaped.replace(u'}', QStringLiteral("}}"));
    return u'{' + escaped + u'}';
}

// Fixed when the program is built, not detected at run time.
Platform currentPlatform()
{
#ifdef Q_OS_WIN
    return Platform::WindowsDriver;
#else
    return Platform::FreeTds;
#endif
}

// Every refusal returns early with only the error set and an empty ODBC text. The address and
// encryption checks come before the password is read, so a bad setting is reported without
// touching the password file.
Translation translate(const ConnectionString &udl, const QString &databaseName, Platform platform,
                      const PasswordSource &passwords)
{
    Translation result;
    const ServerAddress address = parseDataSource(firstOf(udl, {"Data Source", "Server", "Address", "Addr"}));
    if (address.localDb && platform == Platform::FreeTds) {
        result.error = QStringLiteral("SQL Server LocalDB runs only on Windows. Name a server in mssql.udl "
                                      "(Data Source=computer\\instance or computer,port).");
        return result;
    }
    const bool integrated = isTrue(firstOf(udl, {"Integrated Security", "Trusted_Connection"}));
    const Encryption encryption = encryptionOf(udl);
    // A setting the driver would not understand must not quietly become a weaker one.
    if (encryption == Encryption::Unknown) {
        result.error = QStringLiteral("Encrypt=%1 in mssql.udl is not understood. Use Encrypt=yes, no or optional.")
                           .arg(firstOf(udl, {"Encrypt", "Use Encryption for Data"}).trimmed());
        return result;
    }
    if (encryption == Encryption::Strict && platform == Platform::FreeTds) {
        result.error = QStringLiteral("Encrypt=strict (TDS 8.0) is not supported by the FreeTDS driver. Use Encrypt=yes, "
                                      "which requires encryption and checks the server's certificate.");
        return result;
    }
    // Whether the server's certificate is taken without checking: only when the file says so.
    const bool trustCertificate = isTrue(firstOf(udl, {"Trust Server Certificate", "TrustServerCertificate"}));
    const QString user = firstOf(udl, {"User ID", "UID"});

    // An integrated login never reads the password source, so a badly protected password file does
    // not stop it.
    QString password;
    if (!integrated) {
        QString error;
        password = passwords.password(&error);
        if (!error.isEmpty()) {
            result.error = error;
            return result;
        }
    }

    QStringList parts;
    QStringList logged;
    // Keeps the ODBC text and its loggable copy in step; a secret value is masked only in the
    // copy.
    auto add = [&](const QString &key, const QString &value, bool secret = false) {
        parts << key + u'=' + odbcValue(value);
        logged << key + u'=' + (secret ? QStringLiteral("***") : odbcValue(value));
    };

    if (platform == Platform::FreeTds) {
        // Host, instance, port and TLS go into a configuration section of their own: FreeTDS
        // checks certificates only through its configuration file.
        QString section = QStringLiteral("tarnvik-");
        section += QString::fromLatin1(
            QCryptographicHash::hash((address.host + u'\\' + address.instance + u',' + QString::number(address.port)).toUtf8(),
                                     QCryptographicHash::Sha1)
                .toHex()
                .left(12));
        QString config = u'[' + section + QStringLiteral("]\n");
        config += QStringLiteral("\thost = ") + address.host + u'\n';
        if (!address.instance.isEmpty())
            config += QStringLiteral("\tinstance = ") + address.instance + u'\n';
        if (address.port > 0)
            config += QStringLiteral("\tport = ") + QString::number(address.port) + u'\n';
        config += QStringLiteral("\ttds version = auto\n");
        // FreeTDS's own words: off, request (when the server offers it) and require.
        switch (encryption) {
        case Encryption::Required:
            config += QStringLiteral("\tencryption = require\n");
            break;
        case Encryption::Off:
            config += QStringLiteral("\tencryption = off\n");
            break;
        case Encryption::Default:
        case Encryption::Optional:
        case Encryption::Strict:
        case Encryption::Unknown:
            config += QStringLiteral("\tencryption = request\n");
            break;
        }
        // Certificate and host-name checks are added only with required encryption and no trust
        // setting in the file.
        if (encryption == Encryption::Required) {
            // Without a CA file FreeTDS takes any certificate: only when the file trusts it.
            if (!trustCertificate) {
                config += QStringLiteral("\tca file = system\n");
                config += QStringLiteral("\tcheck certificate hostname = yes\n");
            }
        }
        result.freeTdsConfig = config;
        result.freeTdsServer = section;
        // Servername names the section, not the host: host, instance, port and TLS come only from
        // freeTdsConfig.
        add(QStringLiteral("Driver"), QStringLiteral("FreeTDS"));
        add(QStringLiteral("Servername"), section);
        add(QStringLiteral("ClientCharset"), QStringLiteral("UTF-8"));
    } else {
        add(QStringLiteral("Driver"), QStringLiteral("ODBC Driver 17 for SQL Server"));
        // Host db1, instance SALES and port 1433 give "tcp:db1\SALES,1433"; a LocalDB name goes
        // through as written.
        QString server = address.localDb ? address.host : QStringLiteral("tcp:") + address.host;
        if (!address.localDb) {
            if (!address.instance.isEmpty())
                server += u'\\' + address.instance;
            if (address.port > 0)
                server += u',' + QString::number(address.port);
        }
        add(QStringLiteral("Server"), server);
        if (encryption == Encryption::Strict)
            add(QStringLiteral("Encrypt"), QStringLiteral("strict"));
        else if (encryption == Encryption::Required)
            add(QStringLiteral("Encrypt"), QStringLiteral("yes"));
        else if (encryption == Encryption::Off || encryption == Encryption::Optional)
            add(QStringLiteral("Encrypt"), QStringLiteral("no"));
        // TrustServerCertificate is passed on only when the file names it, with yes or no from its
        // value.
        if (hasAny(udl, {"Trust Server Certificate", "TrustServerCertificate"}))
            add(QStringLiteral("TrustServerCertificate"), trustCertificate ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    // With an empty name no Database key is sent.
    if (!databaseName.isEmpty())
        add(QStringLiteral("Database"), databaseName);
    if (integrated) {
        // Windows logins: Kerberos through GSSAPI with FreeTDS (a ticket from kinit is needed).
        add(QStringLiteral("Trusted_Connection"), QStringLiteral("Yes"));
    } else {
        if (!user.isEmpty())
            add(QStringLiteral("UID"), user);
        // An empty password sends no PWD key at all.
        if (!password.isEmpty())
            add(QStringLiteral("PWD"), password, true);
    }
    add(QStringLiteral("APP"), QStringLiteral("Tarnvik"));
    result.odbc = parts.join(u';');
    result.odbcForLog = logged.join(u';');
    return result;
}

// Returns false and changes nothing unless the driver is Qt's ODBC driver and its result exposes a
// non-null statement handle; otherwise returns whether the ODBC call succeeded.
bool setQueryTimeout(const QSqlQuery &query, int seconds)
{
    // Qt's ODBC result hands out its statement handle as a QVariant holding an SQLHANDLE
    // (a "void*" to Qt's type system).
    const QSqlDriver *driver = query.driver();
    const QSqlResult *result = query.result();
    if (!driver || !result || qstrcmp(driver->metaObject()->className(), "QODBCDriver") != 0)
        return false;
    const QVariant handle = result->handle();
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "SQLHANDLE") != 0 && qstrcmp(handle.typeName(), "void*") != 0))
        return false;
    // The variant's storage holds the handle itself, so it is read through a pointer to SQLHANDLE.
    SQLHANDLE statement = *static_cast<const SQLHANDLE *>(handle.constData());
    if (!statement)
        return false;
    // Zero or negative seconds are sent as 0, which ODBC takes as no timeout.
    const SQLRETURN r = SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
                                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds > 0 ? seconds : 0)), 0);
    return SQL_SUCCEEDED(r);
}

} // namespace SqlServerOdbc
