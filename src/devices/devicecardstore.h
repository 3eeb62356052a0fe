#pragma once

#include "devices/devicecard.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

class Database;
class KxSettings;
class Lexicon;
class Prompter;

// The device card's statements on the program's connection: reading one device into a card
// record, the autocomplete lists, the attachment test and the save.
class DeviceCardStore
{
public:
    DeviceCardStore(Database &db, const Lexicon &lexicon, Prompter &prompter);

    // Fills a cleared record from "select * from devices where devicenumber=:pdevicenumber".
    // False when the row does not exist. Engine errors pass as DbError.
    bool load(qint64 number, DeviceRecord &record);

    // The list of one autocomplete box, or an empty list when its switch is off.
    QStringList autocomplete(const DeviceCard::AutocompleteList &list, const KxSettings &settings);

    // prilohazarizeniexistuje: whether the device has at least one attachment.
    bool hasAttachments(qint64 number);

    // ulozitzarizeni: rewrites the device's row from the record with the log line appended.
    // On failure shows the error's class, message 10, the error's text, and gives false.
    bool save(const DeviceRecord &record, const QString &logLine);

private:
    void write(const DeviceRecord &record, const QString &logLine);

    Database &m_db;
    const Lexicon &m_lexicon;
    Prompter &m_prompter;
};
