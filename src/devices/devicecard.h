#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <QStringList>
#include <array>
#include <optional>
#include <span>

class SettingsModel;
class Lexicon;

// What one opening of the device card holds: the values of its controls. The window puts this
// into its controls and reads it back; the rules below work on it without any widget.
struct DeviceRecord
{
    // The date pickers in date-menu order (the menu's target numbers).
    enum DateField { Evidence, Sale, Setup, Next, Warranty, Decommission, Survey, Revision, DateCount };
    static constexpr int firstTabDates = 6; // Evidence..Decommission: saved as their day only

    QString number;               // the caption of devicenumberl; "none" before the first load
    QString ownerLink = QStringLiteral(".."); // the caption of vlastnikzb: a contactid or ".."
    bool active = true;
    QString devicename, devicetype, invnumber, serialnumber, owner, operatorm, technician;
    QString location, workroom, accessory, category, internalnote, note, externallink;
    QString internallog;          // the hidden log as loaded; a save appends its line to it
    std::array<QDateTime, DateCount> dates;
    // The date columns as the load found them (invalid for NULL), and the values the pickers
    // were given for them: a date whose picker still holds that value is saved as it was
    // stored (DeviceCard::dateToSave).
    std::array<QDateTime, DateCount> storedDates;
    std::array<QDateTime, DateCount> loadedDates;
    int intervaldays = 0;
    double tariff = 0.0;
    double price = 0.0;

    // The row as the store read it, and the values a save of the card as loaded would write
    // (both by column): a save writes only what differs from the latter, and only while the
    // row still holds the former. Empty for a record that was not loaded.
    QVariantMap storedRow;
    QVariantMap loadedValues;
};

// The card's rules that need no database: clearing, preparing a new device, required fields,
// the log lines, and the per-field settings of the "viditelnost" tab.
namespace DeviceCard {

// The objectName of each date picker, in DateField order.
QString pickerName(int field);

// clearCard: every control to its empty state. The six first-tab dates go to the
// placeholder's day keeping their time of day; inspection and revision to exactly 1899-12-31.
void clear(DeviceRecord &record);

// The card for a device the new-device action has just inserted: cleared, the creation line in
// the log, the new number, "v evidenci od" today and, when the setting asks for it, the default
// interval with the next service that many days from now.
void prepareNew(DeviceRecord &record, qint64 number, const QString &creationLine,
                const SettingsModel &settings, const QDateTime &now);

// One log line: message 61 "vytvořil:" or 62 "upravil:", the date and time, the user.
QString logLine(const Lexicon &lexicon, int message, const QDateTime &now, const QString &user);
// The log as saved: the loaded log followed by one new line.
QString logWithLine(const QString &log, const QString &line);

// The control that shows a column of devices; empty for a column the card does not show.
QString controlOf(const QString &column);
// The value a save writes for date `field`: the stored one (invalid for NULL) while the picker
// still holds what the load gave it, else the picker's value, the six first-tab dates as
// their day only.
QDateTime dateToSave(const DeviceRecord &record, int field);

// The owner link caption as ownerid: a whole number, else 0 (".." gives 0).
qint32 ownerId(const QString &ownerLink);
// The caption for a stored ownerid: its decimal text, ".." for 0.
QString ownerLinkCaption(qint64 ownerid);

// The required-field check (requiredFieldsFilled), in its order.
struct RequiredRule
{
    const char *control;  // the control that receives the focus
    const char *required; // the required box's key in [viditelnost]
    const char *visible;  // the visibility box's key in [viditelnost]
};
std::span<const RequiredRule> requiredRules();
// The first required field that is empty, or nullopt when all are filled. A field is required
// only when both its boxes are checked.
std::optional<RequiredRule> firstMissing(const DeviceRecord &record, const SettingsModel &settings);

// The field settings applyFieldVisibility applies: the input control, its colour key in [barvy]
// and its visibility key in [viditelnost]. `alwaysShown` fields ignore their visibility box.
struct FieldSetting
{
    const char *control;
    const char *colour;
    const char *visible;
    bool alwaysShown;
};
std::span<const FieldSetting> fieldSettings();

// The autocomplete lists: combo box, switch in [doplnovani], statement, and the column for
// filling B (empty: filling A, the first column trimmed in the server's order).
struct AutocompleteList
{
    const char *control;
    const char *sw;
    const char *statement;
    const char *column;
};
std::span<const AutocompleteList> autocompleteLists();

} // namespace DeviceCard
