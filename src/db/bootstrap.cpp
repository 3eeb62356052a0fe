#include "db/bootstrap.h"
#include "base/messagenumbers.h"

#include "base/apphome.h"
#include "base/lexicon.h"
#include "base/prompter.h"
#include "base/settingsmodel.h"
#include "db/connectionstring.h"
#include "db/database.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "db/passwordhash.h"
#include "db/dayscale.h"
#include "db/loginschema.h"
#include "db/planschema.h"
#include "db/servicehistoryschema.h"
#include "db/sqlquery.h"
#include "db/udlfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

DatabaseBootstrap::DatabaseBootstrap(const AppHome &home, Database &db, Prompter &prompter, const Lexicon &lexicon)
    : m_home(home), m_db(db), m_prompter(prompter), m_lexicon(lexicon)
{
}

QString DatabaseBootstrap::udlPath() const
{
    return m_home.path(QStringLiteral("mssql.udl"));
}

QString DatabaseBootstrap::schemaScriptPath() const
{
    const QString folder = m_db.isOpen() ? m_db.dialect().schemaFolder()
                                         : QStringLiteral("sqlite");
    return m_home.path(QStringLiteral("sql/") + folder + QStringLiteral("/kx.sql"));
}

bool DatabaseBootstrap::connect()
{
    m_db.close();
    const QString udl = udlPath();
    if (QFileInfo::exists(udl)) {
        m_connectionString = UdlFile::connectionStringFromUdl(udl);
    } else {
        m_connectionString = ConnectionString::embeddedDefault();
        QString error;
        // Written before the first attempt, so the user finds a file to edit either way.
        UdlFile::WriteUdlFile(udl, m_connectionString, &error);
    }
    try {
        m_db.open(m_connectionString);
        return true;
    } catch (const DbError &error) {
        if (openWhileNamedDatabaseIsMissing())
            return true;
        m_prompter.message(Prompter::Kind::Error, error.kind(), m_lexicon(44));
        m_prompter.message(Prompter::Kind::Error, m_lexicon(Message::ErrorCaption) + QStringLiteral(": ") + error.kind(), error.message());
    }

    // The offer that stood for LocalDB: switch to the embedded database, which always works
    // on this machine. Pointless when the embedded database itself failed.
    const bool embedded = ConnectionString::parse(m_connectionString).engine() == ConnectionString::Engine::SQLite;
    bool showEditor = true;
    if (!embedded && m_prompter.message(Prompter::Kind::Question, m_lexicon(Message::ErrorCaption), m_lexicon(148)) == Prompter::Answer::Yes) {
        m_connectionString = ConnectionString::embeddedDefault();
        if (QFile::remove(udl) && UdlFile::WriteUdlFile(udl, m_connectionString)) {
            m_prompter.message(Prompter::Kind::Information, m_lexicon(Message::InformationCaption), m_lexicon(46));
            showEditor = false;
        } else {
            m_prompter.message(Prompter::Kind::Information, m_lexicon(Message::ErrorCaption), m_lexicon(47));
        }
    }
    if (showEditor) {
        if (m_editor)
            m_editor();
        else
            m_prompter.message(Prompter::Kind::Information, m_lexicon(Message::InformationCaption), udl);
    }
    return false;
}

QString DatabaseBootstrap::namedDatabase() const
{
    return ConnectionString::parse(m_connectionString).value(QStringLiteral("Initial Catalog"));
}

bool DatabaseBootstrap::openWhileNamedDatabaseIsMissing()
{
    // A first start on a new server: the database the file names is not there yet, so the
    // connection starts in the server's administrative database and ensuring makes it. Any
    // other failure (server, login, rights) stands as the original error.
    const QString named = namedDatabase();
    if (named.isEmpty())
        return false;
    try {
        m_db.openMaintenance(m_connectionString);
        if (!databazeexistuje(named))
            return true;
    } catch (const DbError &) {
    }
    m_db.close();
    return false;
}

void DatabaseBootstrap::applyDateSettings()
{
    m_db.dialect().applyDateSettings(m_db);
}

bool DatabaseBootstrap::databazeexistuje(const QString &name)
{
    // Exact comparison: letter case counts.
    return m_db.dialect().databases(m_db).contains(name, Qt::CaseSensitive);
}

bool DatabaseBootstrap::readSchemaScript(QString *text)
{
    const QString script = schemaScriptPath();
    if (!QFileInfo::exists(script)) {
        m_prompter.message(Prompter::Kind::Error, m_lexicon(Message::ErrorCaption), m_lexicon(73));
        return false;
    }
    QFile file(script);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("%1: %2").arg(script, file.errorString()));
    *text = QString::fromUtf8(file.readAll());
    if (text->startsWith(QChar(0xFEFF)))
        text->remove(0, 1);
    return true;
}

QStringList DatabaseBootstrap::tablesOf(const QString &script)
{
    static const QRegularExpression create(
        QStringLiteral("(?:^|;)\\s*(?:--[^\\n]*\\n\\s*)*create\\s+table\\s+(?:if\\s+not\\s+exists\\s+)?\"?(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList tables;
    for (auto it = create.globalMatch(script); it.hasNext();)
        tables << it.next().captured(1);
    return tables;
}

QString DatabaseBootstrap::completingScript(const QString &script)
{
    // The same script, leaving alone what is already there.
    static const QRegularExpression create(
        QStringLiteral("((?:^|;)\\s*(?:--[^\\n]*\\n\\s*)*create\\s+(?:unique\\s+)?(?:table|index))\\s++(?!if\\s)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = script;
    out.replace(create, QStringLiteral("\\1 if not exists "));
    return out;
}

void DatabaseBootstrap::fill(Database &target, const QString &script)
{
    // Runs inside the caller's transaction, under the schema lock: two programs completing
    // the same database take turns, and the second finds nothing left to do.
    const Dialect &dialect = target.dialect();
    bool tablesMissing = false;
    for (const QString &table : tablesOf(script))
        tablesMissing = tablesMissing || !dialect.tableExists(target, table);
    if (tablesMissing)
        dialect.executeBatch(target, completingScript(script));
    if (!dialect.tableExists(target, QStringLiteral("users")))
        return; // a script without accounts
    SqlQuery users(target);
    users.setSql(QStringLiteral("select count(*) from users"));
    users.open();
    if (users.value(0).toLongLong() > 0)
        return;
    users.close();
    const struct
    {
        const char *user;
        QString password;
        const char *first;
        const char *last;
        const char *type;
    } accounts[] = {{"admin", m_accounts.adminPassword, "John", "Doe", "administrator"},
                    {"user", m_accounts.userPassword, "John", "Doe Jr.", "user"}};
    SqlQuery insert(target);
    for (const auto &a : accounts) {
        insert.setSql(QStringLiteral("insert into users(username,userpw,firstname,lastname,usertype,added) "
                                     "values (:pusername,:puserpw,:pfirstname,:plastname,:pusertype,:padded)"));
        insert.bindText(QStringLiteral("pusername"), QString::fromLatin1(a.user));
        insert.bindText(QStringLiteral("puserpw"), PasswordHash::hash(a.password));
        insert.bindText(QStringLiteral("pfirstname"), QString::fromLatin1(a.first));
        insert.bindText(QStringLiteral("plastname"), QString::fromLatin1(a.last));
        insert.bindText(QStringLiteral("pusertype"), QString::fromLatin1(a.type));
        insert.bindDateTime(QStringLiteral("padded"), QDateTime::currentDateTime());
        insert.execute();
    }
}

bool DatabaseBootstrap::createFilledDatabase(const QString &name)
{
    try {
        QString script;
        if (!readSchemaScript(&script))
            return false;
        // All or nothing: the tables and the two accounts arrive together or not at all.
        m_db.dialect().createFilledDatabase(m_db, name, [&](Database &target) { fill(target, script); });
        return true;
    } catch (const DbError &error) {
        m_prompter.message(Prompter::Kind::Error, m_lexicon(Message::ErrorCaption), error.message());
        return false;
    }
}

bool DatabaseBootstrap::isComplete()
{
    QString script;
    if (!QFileInfo::exists(schemaScriptPath()) || !readSchemaScript(&script))
        return true; // nothing to compare with
    const Dialect &dialect = m_db.dialect();
    for (const QString &table : tablesOf(script))
        if (!dialect.tableExists(m_db, table))
            return false;
    if (!dialect.tableExists(m_db, QStringLiteral("users")))
        return true;
    SqlQuery users(m_db);
    users.setSql(QStringLiteral("select count(*) from users"));
    users.open();
    return users.value(0).toLongLong() > 0;
}

bool DatabaseBootstrap::completeSchema()
{
    try {
        if (isComplete())
            return true;
        QString script;
        if (!readSchemaScript(&script))
            return false;
        Transaction transaction(m_db, Transaction::Lock::AtStart);
        m_db.dialect().lockSchema(m_db);
        fill(m_db, script);
        transaction.commit();
        return true;
    } catch (const DbError &error) {
        m_prompter.message(Prompter::Kind::Error, m_lexicon(Message::ErrorCaption), error.message());
        return false;
    }
}

bool DatabaseBootstrap::ensureDatabase()
{
    m_created.clear();
    // What a program killed while making a database left behind goes first.
    m_db.dialect().removeAbandonedCreations(m_db);
    // kx1 always, and the database the file names when it is another one not there yet.
    QStringList names{QString::fromLatin1(defaultDatabase)};
    const QString named = namedDatabase();
    if (!named.isEmpty() && named != names.first() && named.compare(m_db.dialect().masterDatabase(), Qt::CaseInsensitive) != 0
        && named.compare(QLatin1String("master"), Qt::CaseInsensitive) != 0)
        names << named;
    for (const QString &name : names) {
        if (databazeexistuje(name))
            continue;
        if (!createFilledDatabase(name))
            return false;
        m_created << name;
    }
    return true;
}

void DatabaseBootstrap::selectDatabase()
{
    const QString named = UdlFile::defaultDatabaseOf(m_connectionString);
    const QString kx1 = QString::fromLatin1(defaultDatabase);
    if (named.isEmpty()) {
        m_db.dialect().useDatabase(m_db, kx1);
    } else if (named == m_db.dialect().masterDatabase() || named == QLatin1String("master")) {
        m_db.dialect().useDatabase(m_db, kx1);
    } else {
        // The file names a database: stay in it, also when creating kx1 just moved us away.
        const QString asWritten = ConnectionString::parse(m_connectionString).value(QStringLiteral("Initial Catalog"));
        if (m_db.currentDatabase() != asWritten)
            m_db.dialect().useDatabase(m_db, asWritten);
    }
    if (m_db.currentDatabase() == m_db.dialect().masterDatabase())
        m_db.dialect().useDatabase(m_db, kx1);
}

QList<DatabaseBootstrap::ColumnDefault> DatabaseBootstrap::columnDefaults(const Dialect &dialect)
{
    const QString placeholder = dialect.dateLiteral(DayScale::placeholder());
    const SettingDescriptor *interval = SettingsModel::find(QStringLiteral("setup"), QStringLiteral("defaultintervaldaysspine"));
    const QString devices = QStringLiteral("devices");
    QList<ColumnDefault> list{
        {devices, QStringLiteral("active"), QStringLiteral("1")},
        {devices, QStringLiteral("ownerid"), QStringLiteral("0")},
        {devices, QStringLiteral("intervaldays"), QString::number(interval ? interval->defaultNumber : 365)},
        {devices, QStringLiteral("tariff"), QStringLiteral("0")},
        {devices, QStringLiteral("price"), QStringLiteral("0")},
    };
    for (const char *date : {"evidencedate", "saledate", "setupdate", "warrantydate", "decommission", "nextdate",
                             "defaultdate", "surveydate", "revisiondate"})
        list.append({devices, QString::fromLatin1(date), placeholder});
    const QString contacts = QStringLiteral("contacts");
    list.append({contacts, QStringLiteral("pico"), QStringLiteral("0")});
    list.append({contacts, QStringLiteral("fee"), QStringLiteral("0")});
    return list;
}

void DatabaseBootstrap::addColumnDefaults()
{
    // Databases made by older scripts have no defaults: rows inserted without these columns
    // held NULL, fell outside "active=1" and had no owner number. The defaults are added and
    // those NULLs filled in one transaction, once: afterwards every column has its default.
    const QList<ColumnDefault> all = columnDefaults(m_db.dialect());
    QStringList tables;
    for (const ColumnDefault &d : all)
        if (!tables.contains(d.table))
            tables << d.table;
    const Dialect &dialect = m_db.dialect();
    for (const QString &table : tables) {
        if (!dialect.tableExists(m_db, table))
            continue;
        QStringList named;
        for (const ColumnDefault &d : all)
            if (d.table == table)
                named << d.column;
        if (dialect.columnsWithoutDefault(m_db, table, named).isEmpty())
            continue;
        // Looked at again under the lock: another program may have added them meanwhile.
        Transaction transaction(m_db, Transaction::Lock::AtStart);
        dialect.lockSchema(m_db);
        const QStringList missing = dialect.columnsWithoutDefault(m_db, table, named);
        if (missing.isEmpty())
            continue;
        QList<QPair<QString, QString>> defaults;
        for (const ColumnDefault &d : all)
            if (d.table == table && missing.contains(d.column))
                defaults.append({d.column, d.literal});
        dialect.setColumnDefaults(m_db, table, defaults);
        for (const auto &[column, literal] : defaults)
            m_db.execute(QStringLiteral("update ") + table + QStringLiteral(" set ") + column + u'=' + literal
                         + QStringLiteral(" where ") + column + QStringLiteral(" is null"));
        transaction.commit();
    }
}

namespace {
const struct
{
    const char *column;
    const char *type;
} addedDeviceColumns[] = {{"surveydate", "datetime"}, {"revisiondate", "datetime"}, {"externallink", "nvarchar(4000)"}};
} // namespace

bool DatabaseBootstrap::schemaIsCurrent()
{
    const QString devices = QStringLiteral("devices");
    for (const auto &c : addedDeviceColumns)
        if (!m_db.dialect().columnExists(m_db, QString::fromLatin1(c.column), devices))
            return false;
    const QStringList tables = ServiceHistorySchema::tableNames() + LoginSchema::tableNames() + PlanSchema::tableNames();
    for (const QString &table : tables)
        if (!m_db.dialect().tableExists(m_db, table))
            return false;
    return true;
}

void DatabaseBootstrap::upgradeSchema()
{
    // Two programs starting on one older database take turns: the second waits for the first
    // one's additions and then finds nothing left to add. The lock is taken only when something
    // is missing, so a database on a read-only share still opens.
    if (!schemaIsCurrent()) {
        Transaction transaction(m_db, Transaction::Lock::AtStart);
        m_db.dialect().lockSchema(m_db);
        const QString devices = QStringLiteral("devices");
        for (const auto &c : addedDeviceColumns) {
            const QString column = QString::fromLatin1(c.column);
            if (!m_db.dialect().columnExists(m_db, column, devices))
                m_db.execute(m_db.dialect().addColumnStatement(devices, column, QString::fromLatin1(c.type)));
        }
        ServiceHistorySchema::ensure(m_db);
        LoginSchema::ensure(m_db);
        PlanSchema::ensure(m_db);
        transaction.commit();
    }
    addColumnDefaults();
    for (const char *table : {"devicesattachments", "contactattachments"})
        m_db.dialect().storeFileContentsUnpacked(m_db, QString::fromLatin1(table), QStringLiteral("filedata"));
}
