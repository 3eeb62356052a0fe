#pragma once

#include <QList>
#include <QString>
#include <functional>

struct AppContext;
class ContactStore;
class JobProgress;

// The address book's actions on contacts: delete one or several (with their attachments and
// owner links), make a contact a device's owner. The rules, the questions and the messages are
// here, the statements in the contact store; questions and errors go through the context's
// prompter. The window gathers the rows and asks; headless callers and tests use the same.
class ContactOperations
{
public:
    explicit ContactOperations(AppContext &context);
    ContactOperations(AppContext &context, ContactStore &store);

    enum class DeleteOutcome { Declined, Deleted, Failed };
    // odstranitb: asks a careful question naming the contact (or, for several, how many), with
    // the number of devices they own; on Yes deletes them in one transaction. `afterEach(i)`
    // runs after contact i of several (a progress display). After several, unused space is
    // given back, watched by `compaction` when given. Failed: said through the prompter,
    // nothing was deleted.
    DeleteOutcome deleteContacts(const QList<qint64> &contactids, const std::function<void(int)> &afterEach = {},
                                 JobProgress *compaction = nullptr);

    // priraditmajitele: asks whether device `devicenumber` gets the contact as its owner and
    // gives it on Yes. False on No or a failure (said); a missing contact is no owner (false).
    bool assignOwner(qint64 devicenumber, qint64 contactid);

private:
    // "\n<message 171> N" when the contacts own devices, else empty.
    QString ownedDevicesNote(const QList<qint64> &contactids);

    AppContext &m_ctx;
    ContactStore &m_store;
};
