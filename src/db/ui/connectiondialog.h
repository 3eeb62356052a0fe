#pragma once

#include "base/ui/captionset.h"

#include <QDialog>

#include <functional>

class LanguageEngine;
class Lexicon;
class Prompter;
class QComboBox;
class QLabel;
class QLineEdit;

// The connection settings of mssql.udl: engine, server, port, database, user and, for the
// embedded engine, its data folder. Saving rewrites the file (it takes effect at the next
// start); closing the dialog, saved or not, says so with message 64. No password is ever written: PostgreSQL reads it from
// the user's ~/.pgpass, which the dialog points out. Entries it has no field for (timeouts,
// SSL mode) are kept as they were. A file that names no database shows the one the program
// then uses (kx1). An SQL Server older than 2012 is refused when saving; one that cannot be
// reached yet is saved all the same (the start-up then says what failed).
class ConnectionDialog : public QDialog
{
    Q_OBJECT
public:
    // Message 64 (the change takes effect after a restart) when the dialog closes; on by
    // default, off where the start-up asks for a connection after a failure.
    void setRestartNotice(bool on) { m_restartNotice = on; }

    ConnectionDialog(const QString &udlPath, Prompter &prompter, const Lexicon &lexicon,
                     QWidget *parent = nullptr);

    // Captions in the current language (the Czech design texts where it has none).
    void applyCaptions(LanguageEngine &languages);

    // Fills the fields from the file (the embedded default when it has no connection string).
    void load();
    // The connection string the fields describe.
    QString connectionString() const;
    // Writes the file; on failure shows the reason and returns false.
    bool save();

    QString udlPath() const { return m_udlPath; }

    // How saving learns an SQL Server's version for the connection string the fields describe:
    // the number the server reports ("11.0.2100.60"), empty when it cannot be reached. By
    // default it connects (SqlServerDialect::reachVersion).
    using VersionProbe = std::function<QString(const QString &connectionString)>;
    void setVersionProbe(VersionProbe probe) { m_versionProbe = std::move(probe); }

public slots:
    void accept() override; // saves; stays open when saving fails
    void done(int result) override; // message 64, however the dialog closes

private:
    void providerChanged();
    void fitToTexts();

    QString m_udlPath;
    Prompter &m_prompter;
    const Lexicon &m_lexicon;
    QString m_loaded; // the string read, for the entries without a field
    QComboBox *m_providercb = nullptr;
    QLineEdit *m_serverle = nullptr;
    QLineEdit *m_portle = nullptr;
    QLineEdit *m_databasele = nullptr;
    QLineEdit *m_userle = nullptr;
    QLineEdit *m_datafolderle = nullptr;
    QLabel *m_pgpassl = nullptr;
    CaptionSet m_captions{QStringLiteral("connectiondialog")};
    bool m_restartNotice = true;
    VersionProbe m_versionProbe;
};
