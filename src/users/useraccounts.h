#pragma once

#include "base/sessionstate.h"
#include "db/bootstrap.h"

#include <QDateTime>
#include <QString>
#include <functional>

class Database;

// The user record for a name: `jmeno` is the name, the folders and the default filter come
// from `base`; when the connection is open and a row of users has that username, its userid,
// names, type and stored password (hash) are taken from the first such row. Throws DbError.
SessionState sessionFor(Database &db, const QString &name, const SessionState &base);

// The check behind the login button. Names and passwords are trimmed first; the typed password
// is compared with the stored argon2id hash, and an old plain-text value that matches is
// replaced by its hash in the table at once. A name that failed three times in a row must
// wait before each further try (LoginThrottle); every attempt that is checked is logged.
class LoginCheck
{
public:
    // What the check needs besides the typed texts.
    struct Policy
    {
        DefaultAccounts defaults;               // the shipped passwords, which must be changed
        QString installation;                   // this installation, as the log names it
        std::function<QDateTime()> clock;       // the current moment; the system clock when empty
    };

    enum class Outcome {
        NothingTyped, // empty name: nothing happens
        Valid,        // the window closes and the main window is shown
        Wrong,        // message 51 "Špatné jméno nebo heslo.", the window stays open
        Ends,         // an empty password "matched" (unknown name, or an account without a
                      // password): the window closes without a login and the program ends
        Waiting,      // the name failed too often: nothing was checked, `waitMs` is left
    };
    struct Result
    {
        Outcome outcome = Outcome::NothingTyped;
        QString name;     // the trimmed texts, to be put back into the edits
        QString password;
        SessionState globals; // the filled record (Valid: the logged-in user)
        qint64 waitMs = 0;    // Waiting, and after a failure: how long the name must now wait
        bool mustChangePassword = false; // Valid with a default account's shipped password
    };

    // Throws DbError when the database cannot be read or the new hash not stored.
    static Result check(Database &db, const QString &typedName, const QString &typedPassword,
                        const SessionState &base, const Policy &policy = {});

    // Whether `password` is the shipped password of the default account `name`.
    static bool isShippedPassword(const DefaultAccounts &defaults, const QString &name, const QString &password);
};

// One account as the users editor enters it; the texts are trimmed by the caller.
struct UserAccount
{
    QString username;
    QString password; // typed, never stored as it is
    QString firstname;
    QString lastname;
    QString phone;
    QString email;
    QString usertype;
};

// The statements of the users editor. The password is stored as its argon2id hash. Throw
// DbError with the engine's text when the statement fails.
namespace UserAccounts {

// Inserts the account with `added` as its creation moment; returns its userid.
qint64 addUser(Database &db, const UserAccount &account, const QDateTime &added);

// Updates the row `userid`. An empty password keeps the stored hash: the editor never shows
// a password, so its field starts empty when a user is loaded. Returns false, changing
// nothing, when the row is the last administrator and the new type is not "administrator".
bool updateUser(Database &db, qint32 userid, const UserAccount &account);

// Stores a new password (as its hash) for the row `userid`.
void setPassword(Database &db, qint32 userid, const QString &password);

// The editable fields of one row (password left empty); false when there is no such row.
bool loadUser(Database &db, qint32 userid, UserAccount *account);

} // namespace UserAccounts
