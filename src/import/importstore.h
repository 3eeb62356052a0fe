#pragma once

#include "import/importtarget.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>

class JobProgress;
class CsvText;
class Database;

// The statements of the CSV import: one insert per line of the file into contacts or devices,
// and the look for lines that repeat existing rows. Lines are inserted in transactions of a
// few thousand; a line the database refuses ends the import there, with every line before it
// kept, as if each line had been inserted on its own. After rows went in, the target's list
// hears of it: devices through DeviceStore, contacts through rowsImported.
class ImportStore : public QObject
{
    Q_OBJECT
public:
    explicit ImportStore(Database &db, QObject *parent = nullptr);
    static ImportStore &of(Database &db);

    struct Request
    {
        ImportTarget target = ImportTarget::Devices;
        QHash<QString, int> mapping; // field name -> index of the file's column
        int fromLine = 1;            // 1-based record of the file
        QString fileName;            // named in each imported device's log
        QDateTime now;               // the time of the import for the log (wall clock)
        QLocale locale;              // dates of the file, the log's date
        int batchSize = 5000; // lines a transaction
        // Every line through the driver's insert, never the engine's own loader: the way the
        // loaders are checked against.
        bool driverOnly = false;
    };

    // Values of mapped fields that held text but could not be read, and went in as the empty
    // value (a number as 0, a date as the no-date placeholder).
    struct Unreadable
    {
        static constexpr int linesKept = 5;
        int dates = 0;
        int numbers = 0;
        QList<int> dateLines;   // the first few lines of the file where one stands
        QList<int> numberLines;
        bool any() const { return dates + numbers > 0; }
    };

    struct Outcome
    {
        Unreadable unreadable; // in the lines that went in
        int inserted = 0;
        bool nothingToDo = false; // the first line lies beyond the end of the file
        bool cancelled = false;
        int failedLine = 0;       // the file's line (from 1) where the failing record begins; 0 when none did
        // With quoted fields: the line where a quoted field begins whose end is not known
        // (CsvText::quoteProblemLine); nothing went in.
        int quoteProblemLine = 0;
        QString errorKind;
        QString errorText;
        bool failed() const { return failedLine > 0; }
    };

    // Imports the records of `csv` from request.fromLine (at least 1) to the last.
    // `progress` counts the records done against the records of the file, and may stop the
    // import between lines (the batches committed before stay in).
    Outcome import(const CsvText &csv, const Request &request, JobProgress *progress = nullptr);

    // The values of the records from request.fromLine that could not be read, found without
    // writing anything.
    Unreadable unreadableValues(const CsvText &csv, const Request &request);

    // How many records from request.fromLine hold the same values as an existing row in the
    // target's duplicate key (ImportTargets::duplicateKey); 0 when none of those fields is mapped.
    int countDuplicates(const CsvText &csv, const Request &request);

    // The log line of an imported device: "import <file> <date and time>".
    static QString logMark(const QString &fileName, const QDateTime &now, const QLocale &locale);

signals:
    // Rows went into the target's table (also when the import stopped after some of them).
    void rowsImported(ImportTarget target, int count);

private:
    Database &m_db;
};
