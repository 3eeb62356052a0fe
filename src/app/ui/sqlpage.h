#pragma once

#include "base/ui/captionset.h"

#include <QWidget>
#include <functional>

class Database;
class LanguageEngine;
class Lexicon;
class Prompter;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

// The content of the hidden "sql" page: a statement for the device list (`sqlcb`, `filtrb`)
// and a free statement runner (`sqlmemo`, `runCommand`) with its output (`sqlvystupmemo`).
// What is typed here runs as it stands: that is what the page is for. Below, an administrator
// removes a stored settings or reports archive that cannot be unpacked (`dropsetupb`,
// `dropreportsb`) without writing SQL by hand.
class SqlPage : public QWidget
{
    Q_OBJECT
public:
    // Makes the statement the device list's statement and runs it; throws on failure.
    using FilterHandler = std::function<void(const QString &statement)>;
    // Re-opens the device list keeping its current row, after a statement ran.
    using RefreshHandler = std::function<void()>;

    SqlPage(Database &db, Prompter &prompter, const Lexicon &lexicon, QWidget *parent = nullptr);

    void setFilterHandler(FilterHandler handler) { m_filter = std::move(handler); }
    void setRefreshHandler(RefreshHandler handler) { m_refresh = std::move(handler); }

    // Captions in the current language (the Czech design texts where it has none).
    void applyCaptions(LanguageEngine &languages);

    void useTypedFilter();
    void runTypedCommand();
    // Removes a stored folder archive ("setup.zip", "reports.zip") that the start could not
    // unpack, after asking; the local folder stays as it is.
    void dropArchive(const QString &fileName);

    // The command path is closed to the person logged in (`why` says so on the button); the
    // statement for the device list, which only reads, stays open.
    void closeCommands(const QString &why);
    bool commandsClosed() const { return !m_closedReason.isEmpty(); }

    QComboBox *sqlcb() const { return m_sqlcb; }
    QPlainTextEdit *sqlmemo() const { return m_sqlmemo; }
    QPlainTextEdit *sqlvystupmemo() const { return m_sqlvystupmemo; }

private:
    void showFailure(const QString &message);
    void retranslateArchiveButtons();

    Database &m_db;
    Prompter &m_prompter;
    const Lexicon &m_lexicon;
    FilterHandler m_filter;
    RefreshHandler m_refresh;
    QComboBox *m_sqlcb = nullptr;
    QPushButton *m_filtrb = nullptr;
    QPlainTextEdit *m_sqlmemo = nullptr;
    QPushButton *m_udelejsql = nullptr;
    QPlainTextEdit *m_sqlvystupmemo = nullptr;
    QString m_closedReason;
    QPushButton *m_dropSetup = nullptr;
    QPushButton *m_dropReports = nullptr;
    CaptionSet m_captions{QStringLiteral("TForm1")};
};
