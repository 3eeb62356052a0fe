#pragma once

#include "devices/devicecard.h"

#include <QDateTime>
#include <QString>
#include <functional>

class DeviceStore;
class Lexicon;
class Prompter;

// The device card's save when several installations work on one database: the store writes
// what the card changed unless somebody else changed the same fields meanwhile; then the
// person is asked (keep mine, take theirs, back), and a device deleted meanwhile can be saved
// as a new one or discarded. Engine failures are shown as the card always showed them.
class DeviceSaveFlow
{
public:
    enum class Outcome {
        Saved,     // written; the record now remembers the row as saved
        Failed,    // the engine refused; the person has been told
        Reloaded,  // the person took the other's values: the record holds the row as it is now
        Discarded, // the device was deleted elsewhere and the person let the card go
        Back,      // the person went back to the card; nothing was written
    };

    DeviceSaveFlow(DeviceStore &store, Prompter &prompter, const Lexicon &lexicon);
    // How the question names a field (by its column); by default the column's name.
    void setFieldCaption(std::function<QString(const QString &column)> caption) { m_caption = std::move(caption); }

    // Saves `record` with `logLine`. A device saved as new gets a new number in the record,
    // with `creationLine` as the first line of its log.
    Outcome save(DeviceRecord &record, const QString &logLine, const QString &recordedBy, const QString &creationLine);

private:
    DeviceStore &m_store;
    Prompter &m_prompter;
    const Lexicon &m_lexicon;
    std::function<QString(const QString &)> m_caption;
};
