#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class Database;
class DatabaseBootstrap;
class Lexicon;
class Prompter;
class Shell;

// The database tools of the main window's menus: a new empty database, the database and
// server information boxes, the internal log view, and the statement runner of the SQL page.
// Database errors of the information boxes and the statement runner are not caught here:
// they throw DbError for the caller's error display.
class DatabaseTools
{
public:
    // Creates a database with the schema and the two accounts; shows its own errors.
    // The program passes DatabaseBootstrap::createFilledDatabase.
    using CreateDatabase = std::function<bool(const QString &name)>;

    DatabaseTools(Database &db, Prompter &prompter, const Lexicon &lexicon);

    // Asks for the name (caption message 65, prompt 66) and creates the database: message 67
    // with the name on success, 68 on failure. A name that cannot name a database gives 68
    // without trying. Returns whether a database was created; the connection then works in it.
    bool createEmptyDatabase(const CreateDatabase &createFilledDatabase);
    bool createEmptyDatabase(DatabaseBootstrap &bootstrap);

    // "name: value" lines of the current database in an information box (caption message 1).
    void showDatabaseInformation();
    // The server's name and version (caption message 1 + ": " + the current database).
    void showServerInformation();

    // Writes a device's internal log as UTF-8 into the temporary folder, in a file named after
    // `now` as a day number with the locale's decimal separator, and opens it with the program
    // associated with text files. Returns the file written, empty when it could not be written
    // (the reason has been shown).
    QString showLog(Shell &shell, const QString &internallog,
                 const QDateTime &now = QDateTime::currentDateTime());
    // The file name showLog uses for `now`, without folder: "45678,5123.txt" in a Czech locale.
    static QString logFileName(const QDateTime &now);

    // Runs a statement typed on the SQL page: trimmed; opened as a query when its lower-cased
    // text contains "select", else executed as a command. Returns one line per row of the
    // result, all field values as text joined with nothing between; empty for a command or
    // an empty text.
    static QStringList runCommand(Database &db, const QString &text);

private:
    Database &m_db;
    Prompter &m_prompter;
    const Lexicon &m_lexicon;
};
