#include "base/settingsmodel.h"

#include "base/apphome.h"
#include "base/inifile.h"

#include <QFile>
#include <QtMath>

#include <limits>
#include <utility>

namespace {

using K = SettingKind;
constexpr SettingsFile kx = SettingsFile::Kx;
constexpr SettingsFile extra = SettingsFile::Extra;
constexpr quint32 white = 16777215;

// The settings control carries the key's name unless given otherwise.
constexpr SettingDescriptor shown(SettingsFile file, const char *section, const char *key, K kind,
                                  qint64 def, const char *control = nullptr)
{
    return {file, section, key, kind, def, true, control ? control : key};
}

// Read at start but never written back, so a value set by hand keeps.
constexpr SettingDescriptor readOnly(const char *section, const char *key, K kind, qint64 def)
{
    return {kx, section, key, kind, def, false, ""};
}

// Set by hand in extra.ini for this installation and never written back.
constexpr SettingDescriptor installationText(const char *section, const char *key)
{
    return {extra, section, key, K::Text, 0, false, ""};
}

// Kept in extra.ini for this installation, written back, with no control on the settings pages.
constexpr SettingDescriptor installationValue(const char *section, const char *key, K kind, qint64 def)
{
    return {extra, section, key, kind, def, true, ""};
}

constexpr SettingDescriptor fieldColour(const char *key, const char *control = nullptr)
{
    return shown(kx, "barvy", key, K::Colour, white, control);
}

constexpr SettingDescriptor visible(const char *key, bool def, const char *control = nullptr)
{
    return shown(kx, "viditelnost", key, K::Bool, def, control);
}

constexpr SettingDescriptor table[] = {
    // kx.ini [setup]
    readOnly("setup", "bugsqlsrv2012", K::Bool, 1),
    shown(kx, "setup", "newverchb", K::Bool, 1),
    shown(kx, "setup", "contactadrchb", K::Bool, 1),
    shown(kx, "setup", "users", K::Bool, 0, "userschb"),
    shown(kx, "setup", "zdnu0spine", K::Int, 0),
    shown(kx, "setup", "zdnu1spine", K::Int, 7),
    shown(kx, "setup", "zdnu2spine", K::Int, 14),
    shown(kx, "setup", "zdnu3spine", K::Int, 32),
    shown(kx, "setup", "zdnu4spine", K::Int, 64),
    shown(kx, "setup", "zdnu5spine", K::Int, 128),
    shown(kx, "setup", "defaultintervaldaysspine", K::Int, 365),
    shown(kx, "setup", "defaultintervaldayschb", K::Bool, 1),
    readOnly("setup", "multiselectchb", K::Bool, 0),
    // Seconds one statement of a list, export or report may run on a server (0: no limit).
    readOnly("setup", "sqltimelimit", K::Int, 300),
    // The largest file taken as an attachment, in MB (the engine's own limit holds as well).
    readOnly("setup", "attachmentlimitmb", K::Int, 1000),
    // The 8-bit code page of files to import that are not UTF-8 ("windows-1250"); empty: the
    // system's.
    readOnly("setup", "importcodepage", K::Text, 0),

    // kx.ini [barvy]: the due classes and device states
    shown(kx, "barvy", "znuladnus", K::Colour, 16744703),
    shown(kx, "barvy", "zjednadnus", K::Colour, 255),
    shown(kx, "barvy", "zdvadnus", K::Colour, 5855743),
    shown(kx, "barvy", "ztridnus", K::Colour, 7124735),
    shown(kx, "barvy", "zctyridnus", K::Colour, 65535),
    shown(kx, "barvy", "zpetdnus", K::Colour, 8454143),
    shown(kx, "barvy", "zsestdnus", K::Colour, white),
    shown(kx, "barvy", "zdeaktivovanes", K::Colour, 8421440),
    shown(kx, "barvy", "bezcyklus", K::Colour, white),
    shown(kx, "barvy", "vyrazenes", K::Colour, 12615808),
    readOnly("barvy", "blacklists", K::Colour, 255),
    // kx.ini [barvy]: one colour per device-card field. The workplace and tariff keys are
    // not swatch names: `workroomchb` is already the workplace's visibility check box.
    fieldColour("evidencedates"),
    fieldColour("saledates"),
    fieldColour("setupdates"),
    fieldColour("nextdates"),
    fieldColour("warrantydates"),
    fieldColour("decommissions"),
    fieldColour("devicenames"),
    fieldColour("owners"),
    fieldColour("operators"),
    fieldColour("devicetypes"),
    fieldColour("categorys"),
    fieldColour("invnumbers"),
    fieldColour("serialnumbers"),
    fieldColour("workroomchb", "workrooms"),
    fieldColour("locations"),
    fieldColour("tariff", "tariffs"),
    fieldColour("actives"),
    fieldColour("accessorys"),
    fieldColour("notes"),
    fieldColour("internalnotes"),
    fieldColour("intervaldayss"),
    fieldColour("prices"),
    fieldColour("technicians"),
    fieldColour("externallinks"),

    // kx.ini [viditelnost]: visibility, then the required flag where the field has one
    visible("intervaldayschb", true),
    visible("pintervaldayschb", false),
    visible("pricechb", true),
    visible("ppricechb", false),
    visible("technicianchb", true),
    visible("ptechnicianchb", false),
    visible("evidencedatechb", true),
    visible("saledatechb", true),
    visible("setupdatechb", true),
    visible("nextdatechb", true),
    visible("warrantydatechb", true),
    visible("decommissionchb", true),
    visible("devicenamechb", true),
    visible("pdevicenamechb", false),
    visible("ownerchb", true),
    visible("pownerchb", false),
    visible("operatorchb", true),
    visible("poperatorchb", false),
    visible("devicetypechb", true),
    visible("pdevicetypechb", false),
    visible("categorychb", true),
    visible("pcategorychb", false),
    visible("invnumberchb", true),
    visible("pinvnumberchb", false),
    visible("serialnumberchb", true),
    visible("pserialnumberchb", false),
    visible("workroomchb", true),
    visible("pworkroomchb", false),
    visible("locationchb", true),
    visible("plocationchb", false),
    visible("tariffchb", true),
    visible("ptariffchb", false),
    visible("activechb", true),
    visible("accessorychb", true),
    visible("paccessorychb", false),
    visible("notechb", true),
    visible("pnotechb", false),
    visible("internalnote", true, "internalnotechb"),
    visible("pinternalnote", false, "pinternalnotechb"),
    visible("externallinkchb", false),
    visible("pexternallinkchb", false),

    // kx.ini [doplnovani]: autocomplete lists of the device card
    shown(kx, "doplnovani", "devicenamechbd", K::Bool, 0),
    shown(kx, "doplnovani", "operatormchbd", K::Bool, 1),
    shown(kx, "doplnovani", "devicetypechbd", K::Bool, 1),
    shown(kx, "doplnovani", "categorychbd", K::Bool, 1),
    shown(kx, "doplnovani", "workroomchbd", K::Bool, 1),
    shown(kx, "doplnovani", "technicianchbd", K::Bool, 1),
    shown(kx, "doplnovani", "locationchbd", K::Bool, 0),

    // kx.ini [firma]: the company texts that reports and the update log use
    shown(kx, "firma", "nazevfirmyle", K::Text, 0),
    shown(kx, "firma", "adresafirmyle", K::Text, 0),

    // extra.ini [setup]: database mirroring and the language, read before the connection opens
    shown(extra, "setup", "setuptodbchb", K::Bool, 0),
    shown(extra, "setup", "setupfromdbchb", K::Bool, 0),
    shown(extra, "setup", "reportstodbchb", K::Bool, 0),
    shown(extra, "setup", "reportsfromdbchb", K::Bool, 0),
    shown(extra, "setup", "currentlanguage", K::Text, 0, ""),
    // Rights by user type: on for a new program home; the start-up turns it off for a home
    // that had kx.ini before the key existed, so an upgrade changes nothing by itself.
    shown(extra, "setup", "rightsbytypechb", K::Bool, 1),
    // What belongs to this installation alone: the settings folder can be shared between
    // installations through the database, so neither a path on this machine nor the branch's
    // own label lives there.
    shown(extra, "setup", "vandeloem", K::Text, 0, "vandeloemle"),
    shown(extra, "firma", "provozovnale", K::Text, 0),
    // extra.ini [update]: the update server, the key release lists are signed with, and the
    // maker's web sites; empty means the built-in value
    installationText("update", "server"),
    installationText("update", "publickey"),
    installationText("update", "webcs"),
    installationText("update", "web"),
    // extra.ini [backup]: the copies of the embedded database made at the close, into
    // <home>/backups/ unless a folder is named (a network share, usually), and how many of
    // them are kept: the newest of each of the last days, weeks and months
    shown(extra, "backup", "automatic", K::Bool, 1, "autobackupchb"),
    shown(extra, "backup", "oncedaily", K::Bool, 1, "backuponcedailychb"),
    shown(extra, "backup", "folder", K::Text, 0, "backupfolderle"),
    shown(extra, "backup", "daily", K::Int, 7, "backupdailyspine"),
    shown(extra, "backup", "weekly", K::Int, 4, "backupweeklyspine"),
    shown(extra, "backup", "monthly", K::Int, 12, "backupmonthlyspine"),
    // extra.ini [search]: the notice that the server gave no search index was shown
    installationValue("search", "noindexnoticeshown", K::Bool, 0),
};

// Keys that once lived in kx.ini and now live in extra.ini: while extra.ini does not hold
// one yet, the value kx.ini still has is taken over (and written to extra.ini at the close).
constexpr std::pair<const char *, const char *> movedFromKxIni[] = {
    {"setup", "vandeloem"},
    {"firma", "provozovnale"},
};

bool same(const char *name, const QString &other)
{
    return other.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Converts to the variant type a kind is kept in; false when it does not convert.
bool convert(SettingKind kind, const QVariant &in, QVariant *out)
{
    bool ok = true;
    switch (kind) {
    case SettingKind::Bool:
        *out = in.toBool();
        break;
    case SettingKind::Int: {
        const int id = in.metaType().id();
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = in.toDouble();
            ok = qIsFinite(d) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max();
            *out = ok ? qRound(d) : 0; // whole days, however the control keeps them
        } else {
            *out = in.toInt(&ok);
        }
        break;
    }
    case SettingKind::Colour:
        *out = in.toUInt(&ok);
        break;
    case SettingKind::Text:
        *out = in.toString();
        break;
    }
    return ok;
}

} // namespace

QVariant SettingDescriptor::defaultValue() const
{
    switch (kind) {
    case SettingKind::Bool:
        return defaultNumber != 0;
    case SettingKind::Int:
        return int(defaultNumber);
    case SettingKind::Colour:
        return quint32(defaultNumber);
    case SettingKind::Text:
        break;
    }
    return QString();
}

SettingsModel::SettingsModel(QObject *parent) : QObject(parent)
{
    for (const SettingDescriptor &d : descriptors())
        m_values.append(d.defaultValue());
}

std::span<const SettingDescriptor> SettingsModel::descriptors()
{
    return table;
}

qsizetype SettingsModel::indexOf(const QString &section, const QString &key)
{
    for (qsizetype i = 0; i < qsizetype(std::size(table)); ++i) {
        if (same(table[i].key, key) && same(table[i].section, section))
            return i;
    }
    return -1;
}

const SettingDescriptor *SettingsModel::find(const QString &section, const QString &key)
{
    const qsizetype i = indexOf(section, key);
    return i < 0 ? nullptr : &table[i];
}

const SettingDescriptor *SettingsModel::findByControl(const QString &objectName)
{
    if (objectName.isEmpty())
        return nullptr;
    for (const SettingDescriptor &d : table) {
        if (same(d.control, objectName))
            return &d;
    }
    return nullptr;
}

QVariant SettingsModel::value(const QString &section, const QString &key) const
{
    const qsizetype i = indexOf(section, key);
    return i < 0 ? QVariant() : m_values.at(i);
}

QVariant SettingsModel::value(const SettingDescriptor &setting) const
{
    return value(setting.sectionName(), setting.keyName());
}

bool SettingsModel::setValue(const QString &section, const QString &key, const QVariant &value)
{
    const qsizetype i = indexOf(section, key);
    QVariant converted;
    if (i < 0 || !convert(table[i].kind, value, &converted))
        return false;
    store(i, converted);
    return true;
}

bool SettingsModel::setValue(const SettingDescriptor &setting, const QVariant &value)
{
    return setValue(setting.sectionName(), setting.keyName(), value);
}

bool SettingsModel::set(const QString &section, const QString &key, SettingKind kind, const QVariant &value)
{
    const qsizetype i = indexOf(section, key);
    if (i < 0 || table[i].kind != kind)
        return false;
    store(i, value);
    return true;
}

void SettingsModel::store(qsizetype index, const QVariant &value)
{
    if (m_values.at(index) == value)
        return;
    m_values[index] = value;
    emit valueChanged(table[index].sectionName(), table[index].keyName());
}

bool SettingsModel::boolValue(const QString &section, const QString &key) const
{
    return value(section, key).toBool();
}

int SettingsModel::intValue(const QString &section, const QString &key) const
{
    return value(section, key).toInt();
}

quint32 SettingsModel::colourValue(const QString &section, const QString &key) const
{
    return value(section, key).toUInt();
}

QString SettingsModel::textValue(const QString &section, const QString &key) const
{
    return value(section, key).toString();
}

bool SettingsModel::setBool(const QString &section, const QString &key, bool value)
{
    return set(section, key, SettingKind::Bool, value);
}

bool SettingsModel::setInt(const QString &section, const QString &key, int value)
{
    return set(section, key, SettingKind::Int, value);
}

bool SettingsModel::setColour(const QString &section, const QString &key, quint32 value)
{
    return set(section, key, SettingKind::Colour, value);
}

bool SettingsModel::setText(const QString &section, const QString &key, const QString &value)
{
    return set(section, key, SettingKind::Text, value);
}

void SettingsModel::load(const IniFile &ini, SettingsFile file)
{
    for (const auto &[section, key] : movedFromKxIni) {
        const QString sectionName = QString::fromLatin1(section);
        const QString keyName = QString::fromLatin1(key);
        const qsizetype index = indexOf(sectionName, keyName);
        if (file == SettingsFile::Extra) {
            if (ini.hasKey(sectionName, keyName))
                m_movedKeysToTakeOver.remove(index);
            else
                m_movedKeysToTakeOver.insert(index);
        } else if (m_movedKeysToTakeOver.contains(index) && ini.hasKey(sectionName, keyName)) {
            store(index, ini.readString(sectionName, keyName));
        }
    }
    for (qsizetype i = 0; i < qsizetype(std::size(table)); ++i) {
        const SettingDescriptor &d = table[i];
        if (d.file != file)
            continue;
        const QString section = d.sectionName();
        const QString key = d.keyName();
        switch (d.kind) {
        case SettingKind::Bool:
            store(i, ini.readBool(section, key, d.defaultNumber != 0));
            break;
        case SettingKind::Int:
            store(i, ini.readInt(section, key, int(d.defaultNumber)));
            break;
        case SettingKind::Colour:
            store(i, ini.readColour(section, key, quint32(d.defaultNumber)));
            break;
        case SettingKind::Text:
            store(i, ini.readString(section, key));
            break;
        }
    }
}

void SettingsModel::save(IniFile &ini, SettingsFile file) const
{
    for (qsizetype i = 0; i < qsizetype(std::size(table)); ++i) {
        const SettingDescriptor &d = table[i];
        if (d.file != file || !d.written)
            continue;
        const QString section = d.sectionName();
        const QString key = d.keyName();
        const QVariant &v = m_values.at(i);
        switch (d.kind) {
        case SettingKind::Bool:
            ini.writeBool(section, key, v.toBool());
            break;
        case SettingKind::Int:
            ini.writeInt(section, key, v.toInt());
            break;
        case SettingKind::Colour:
            ini.writeInt(section, key, v.toUInt());
            break;
        case SettingKind::Text:
            ini.writeString(section, key, v.toString());
            break;
        }
    }
}

namespace {

bool loadFile(SettingsModel &settings, const QString &path, SettingsFile file, IniFile::Encoding encoding,
              QString *error)
{
    IniFile ini;
    const bool ok = ini.load(path, encoding, error);
    settings.load(ini, file); // an unreadable file loads as empty: the defaults
    return ok;
}

bool saveFile(const SettingsModel &settings, const QString &path, SettingsFile file, IniFile::Encoding encoding,
              QString *error)
{
    IniFile ini;
    // Writing over a file that could not be read would lose every key the program does not know.
    if (!ini.load(path, encoding, error))
        return false;
    settings.save(ini, file);
    return ini.save(path, error);
}

} // namespace

bool SettingsModel::loadKxIni(const QString &path, QString *error)
{
    return loadFile(*this, path, SettingsFile::Kx, IniFile::Encoding::Utf8, error);
}

bool SettingsModel::loadExtraIni(const QString &path, QString *error)
{
    return loadFile(*this, path, SettingsFile::Extra, IniFile::Encoding::BomElseSystem, error);
}

bool SettingsModel::saveKxIni(const QString &path, QString *error) const
{
    return saveFile(*this, path, SettingsFile::Kx, IniFile::Encoding::Utf8, error);
}

bool SettingsModel::saveExtraIni(const QString &path, QString *error) const
{
    return saveFile(*this, path, SettingsFile::Extra, IniFile::Encoding::BomElseSystem, error);
}

QString SettingsModel::kxIniPath(const AppHome &home)
{
    return home.settingsFolder() + QStringLiteral("kx.ini");
}

QString SettingsModel::extraIniPath(const AppHome &home)
{
    return home.path(QStringLiteral("extra.ini"));
}

bool SettingsModel::loadFromHome(const AppHome &home, QString *error)
{
    QString extraError;
    QString kxError;
    const bool extraOk = loadExtraIni(extraIniPath(home), &extraError);
    const bool kxOk = loadKxIni(kxIniPath(home), &kxError);
    if (error)
        *error = !extraOk ? extraError : kxError;
    return extraOk && kxOk;
}

bool SettingsModel::saveToHome(const AppHome &home, QString *error) const
{
    QString kxError;
    QString extraError;
    const bool kxOk = saveKxIni(kxIniPath(home), &kxError);
    const bool extraOk = saveExtraIni(extraIniPath(home), &extraError);
    if (error)
        *error = !kxOk ? kxError : extraError;
    return kxOk && extraOk;
}

bool SettingsModel::loginUsersSwitch(const QString &kxIniPath)
{
    IniFile ini;
    ini.load(kxIniPath, IniFile::Encoding::BomElseSystem);
    return ini.readBool(QStringLiteral("setup"), QStringLiteral("users"), false);
}
