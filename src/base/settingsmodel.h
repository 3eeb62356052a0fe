#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <span>

class AppHome;
class IniFile;

// Which settings file a key lives in: kx.ini in the settings folder, or extra.ini in the
// program home (outside the settings folder, so the settings archive never carries it).
enum class SettingsFile { Kx, Extra };

// How a value is stored and which kind of control shows it: a check box, a spin box,
// a colour swatch (32-bit 0x00BBGGRR), or a line edit.
enum class SettingKind { Bool, Int, Colour, Text };

// One key of a settings file.
struct SettingDescriptor
{
    SettingsFile file;
    const char *section;
    const char *key;
    SettingKind kind;
    qint64 defaultNumber; // Bool (0/1), Int and Colour; every Text default is empty
    bool written;         // false: only ever read, so a value set by hand survives
    const char *control;  // objectName of the settings control that shows it; "" when none

    QString sectionName() const { return QString::fromLatin1(section); }
    QString keyName() const { return QString::fromLatin1(key); }
    QString controlName() const { return QString::fromLatin1(control); }
    bool hasControl() const { return control[0] != '\0'; }
    // The default as a variant of the kind's type: bool, int, uint (colour) or QString.
    QVariant defaultValue() const;
};

// The values of every key of kx.ini and extra.ini, each starting at its default.
// Keys are (section, key); names compare without regard to case. Every reader asks this model
// while the program runs, and the settings pages write into it as the person edits, so a change
// is in force at once; valueChanged tells the readers that keep something on screen.
class SettingsModel : public QObject
{
    Q_OBJECT
public:
    explicit SettingsModel(QObject *parent = nullptr);

    // Every known key, kx.ini first (sections setup, barvy, viditelnost, doplnovani, firma),
    // then extra.ini, each in the order the files list them.
    static std::span<const SettingDescriptor> descriptors();
    static const SettingDescriptor *find(const QString &section, const QString &key);
    static const SettingDescriptor *findByControl(const QString &objectName);

    // Typed access. An unknown key reads as false, 0 or empty; setting one returns false.
    bool boolValue(const QString &section, const QString &key) const;
    int intValue(const QString &section, const QString &key) const;
    quint32 colourValue(const QString &section, const QString &key) const;
    QString textValue(const QString &section, const QString &key) const;
    bool setBool(const QString &section, const QString &key, bool value);
    bool setInt(const QString &section, const QString &key, int value);
    bool setColour(const QString &section, const QString &key, quint32 value);
    bool setText(const QString &section, const QString &key, const QString &value);

    // Untyped access for binding controls generically. setValue converts to the key's kind;
    // a fractional number for an Int key is rounded to the nearest whole number.
    QVariant value(const QString &section, const QString &key) const;
    bool setValue(const QString &section, const QString &key, const QVariant &value);
    QVariant value(const SettingDescriptor &setting) const;
    bool setValue(const SettingDescriptor &setting, const QVariant &value);

    // Every key of `file` from `ini`, missing keys taking their defaults.
    void load(const IniFile &ini, SettingsFile file);
    // Every written key of `file` into `ini`; other lines of `ini` stay as they are.
    void save(IniFile &ini, SettingsFile file) const;

    // kx.ini is read as UTF-8, extra.ini by its byte-order mark, else the system code page.
    // Loading a missing file gives the defaults. On a read error the file's keys take their
    // defaults and false comes back with `error` set.
    bool loadKxIni(const QString &path, QString *error = nullptr);
    bool loadExtraIni(const QString &path, QString *error = nullptr);
    // Read the file as it is now, so keys the program does not know survive, change the
    // written keys and store it whole. A file that exists but cannot be read is not
    // overwritten: false with `error` set.
    bool saveKxIni(const QString &path, QString *error = nullptr) const;
    bool saveExtraIni(const QString &path, QString *error = nullptr) const;

    static QString kxIniPath(const AppHome &home);    // home + "setup/kx.ini"
    static QString extraIniPath(const AppHome &home); // home + "extra.ini"
    // extra.ini, then kx.ini; both are tried, the first error is reported.
    bool loadFromHome(const AppHome &home, QString *error = nullptr);
    // kx.ini, then extra.ini; both are tried, the first error is reported.
    bool saveToHome(const AppHome &home, QString *error = nullptr) const;

    // The login window's one setting: setup/users of kx.ini, read by its byte-order mark,
    // else the system code page; off when missing or unreadable.
    static bool loginUsersSwitch(const QString &kxIniPath);

signals:
    // A key took a new value (section and key as the table spells them). Setting the value a
    // key already has announces nothing.
    void valueChanged(const QString &section, const QString &key);

private:
    void store(qsizetype index, const QVariant &value);

    static qsizetype indexOf(const QString &section, const QString &key);
    bool set(const QString &section, const QString &key, SettingKind kind, const QVariant &value);

    QList<QVariant> m_values; // one per descriptor, in table order
    // Keys moved out of kx.ini that extra.ini did not hold when it was last read.
    QSet<qsizetype> m_movedKeysToTakeOver;
};
