#pragma once

#include <QList>
#include <QString>
#include <optional>

// The device card as it stands after a save: its device and its owner link.
struct CardPosition
{
    qint64 deviceNumber = 0;
    QString ownerLink; // the owner button's caption: a contact number, ".." for none
    QString deviceName;

    // The owner link as a whole number, 0 when it is none.
    qint64 ownerId() const
    {
        bool ok = false;
        const qint64 id = ownerLink.trimmed().toLongLong(&ok);
        return ok && id > 0 ? id : 0;
    }
};

// One of the card's own report buttons: its line in the list file and its caption.
struct CardReportButton
{
    int line = 0;
    QString caption;
};

// What the device card asks of printing. Printing builds on the devices, not the other way
// round: the program hands the card an implementation once it has set printing up.
class CardPrinting
{
public:
    virtual ~CardPrinting() = default;

    // The card's own report buttons, in file order.
    virtual QList<CardReportButton> reportButtons() const = 0;
    // The template of button `line`, read again from its list; nullopt after saying why.
    virtual std::optional<QString> customReportTemplate(int line) = 0;
    virtual void runCustomReport(const QString &templatePath, const CardPosition &card) = 0;
    // The device card print of a saved card.
    virtual void printDeviceCard(const CardPosition &card) = 0;
    virtual void offerServiceBookSite() = 0;
};
