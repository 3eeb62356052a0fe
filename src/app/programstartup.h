#pragma once

#include "base/appcontext.h"

#include <QDateTime>
#include <QString>
#include <functional>

class JobProgress;
class Database;
class DatabaseBootstrap;
class FolderMirror;
class SettingsModel;
class Lexicon;
class Prompter;
class UpdateCheck;

// The main window's creation and close handlers without the window: each step in the order
// the program runs them, so the window (and the tests) drive them one by one. Steps that
// fail throw; a step that ends the program returns false.
class ProgramStartup
{
public:
    ProgramStartup(AppContext &context, DatabaseBootstrap &bootstrap, FolderMirror &mirror, UpdateCheck &update);

    // The self-update copy of the program runs under this base name.
    static bool isSelfUpdateCopy(const QString &programFile);

    // Shared with the headless commands. Connect, date settings, ensure (message 48 when the
    // database can neither be found nor made) and select; false: the program ends.
    static bool reachDatabase(DatabaseBootstrap &bootstrap, Prompter &prompter, const Lexicon &lexicon);
    // The identity check (unless kx.ini's bugsqlsrv2012 switches it off) for devices.
    static void identityCheck(Database &db, const SettingsModel &settings);
    // How long a statement that only reads may run on a server, from the settings.
    static void applyReadTimeLimit(const SettingsModel &settings);

    // Before step 2: what a killed or crashed run left behind goes (its private temporary
    // files, a half-made folder restore, an update's staging folder, the temporary files of
    // writes that never got renamed into place in the program's own folders and the backups').
    void clearLeftovers(const QString &programFile);
    // Steps 2-3: folders in the user record, extra.ini, the language.
    void prepareFoldersAndLanguage();
    // Steps 4-6: connection, date settings, ensure and select the database. False: the
    // program ends (the messages have been shown).
    bool openDatabase();
    // Step 7: restore settings and reports from the database when switched on. An archive that
    // cannot be unpacked is a question naming the archive, the entry and the reason: start
    // without it (its folder stays as it was) or quit. False: the person chose to quit.
    bool restoreFromDatabase();
    // Steps 8-10: kx.ini, the identity check, the schema upgrade.
    void loadSettingsAndUpgrade();
    // After the upgrade: the search index is built where it is missing or no longer covers
    // every column, its progress through `progress`. Returns the text of the notice that the
    // engine gives no index here, the first time only (empty otherwise).
    QString prepareSearchIndex(JobProgress *progress);
    // What the automatic backup after the last close could not do, once; empty when nothing.
    QString takeBackupFailure();
    // After the main window is gone: the automatic backup, when due.
    void backupAfterClose(const QDateTime &now);

    // Step 14: the reports folder with its language and reviews subfolders. Returns the path of
    // reviews.txt when it exists (the review-report menu is built from it), else empty.
    QString prepareReportFolders();
    // Step 16: start the update check when switched on.
    void startUpdateCheck(const QString &programFile);

    // The database name the window caption shows.
    QString databaseName() const;

    // Close handler steps 1 and 4-7 (the grids and windows are the window's own).
    void removeLeftoverSelfUpdate(const QString &programFile);
    bool writeSettings(QString *error = nullptr);
    void stopUpdateCheck();
    void storeToDatabase();

private:
    // Rights by user type stay off in a home that was in use before they existed.
    void settleRightsByType();

    AppContext &m_context;
    DatabaseBootstrap &m_bootstrap;
    FolderMirror &m_mirror;
    UpdateCheck &m_update;
};
