#pragma once

#include "base/sessionstate.h"

#include <QDateTime>
#include <QString>

class Database;

// The user record for a name: `jmeno` is the name, the folders and the default filter come
// from `base`; when the connection is open and a row of users has that username, its userid,
// names, type and stored password (hash) are taken from the first such row. Throws DbError.
SessionState sessionFor(Database &db, const QString &name, const SessionState &base);

// The check behind the login button. Names and passwords are trimmed first; the typed password
// is compared with the stored argon2id hash, and an old plain-text value that matches is
// replaced by its hash in the table at once.
class LoginCheck
{
public:
    enum class Outcome {
        NothingTyped, // empty name: nothing happens
        Valid,        // the window closes and the main window is shown
        Wrong,        // message 51 "Špatné jméno nebo heslo.", the window stays open
        Ends,         // an empty password "matched" (unknown name, or an account without a
                      // password): the window closes without a login and the program ends
    };
    struct Result
    {
        Outcome outcome = Outcome::NothingTyped;
        QString name;     // the trimmed texts, to be put back into the edits
        QString password;
        SessionState globals; // the filled record (Valid: the logged-in user)
    };

    // Throws DbError when the database cannot be read or the new hash not stored.
    static Result check(Database &db, const QString &typedName, const QString &typedPassword,
                        const SessionState &base);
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
// a password, so its field starts empty when a user is loaded.
void updateUser(Database &db, qint32 userid, const UserAccount &account);

// The editable fields of one row (password left empty); false when there is no such row.
bool loadUser(Database &db, qint32 userid, UserAccount *account);

} // namespace UserAccounts
