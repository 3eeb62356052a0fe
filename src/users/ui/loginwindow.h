#pragma once

#include "base/sessionstate.h"
#include "base/ui/captionset.h"
#include "users/useraccounts.h"

#include <QDateTime>
#include <QDialog>

class Database;
class LanguageEngine;
class Lexicon;
class Prompter;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The login window: name and password, one button. A valid login closes it with
// QDialog::Accepted and fills the user record; closing it in any other way finishes it with
// QDialog::Rejected and emits loginFailed(), after which the caller ends the process.
// Show it with open() (or exec() in the program), so tests can drive it while it is shown.
class LoginWindow : public QDialog
{
    Q_OBJECT
public:
    // `base` carries the folders and default filter into the user record.
    LoginWindow(Database &db, Prompter &prompter, const Lexicon &lexicon, const SessionState &base,
            QWidget *parent = nullptr);

    // Captions in the current language (the Czech design texts where it has none).
    void applyCaptions(LanguageEngine &languages);

    // The shipped passwords, this installation's name for the log, and the clock.
    void setPolicy(const LoginCheck::Policy &policy) { m_policy = policy; }

    // A valid login with a default account's shipped password: it must be changed before
    // the program is used.
    bool mustChangePassword() const { return m_mustChangePassword; }

    // While a name must wait after failing too often, the button is disabled and the label
    // `cekanil` counts the seconds down.
    QLabel *cekanil() const { return m_cekanil; }
    // Re-reads the clock: the countdown's step, run by a timer while it lasts.
    void updateWait();

    // The user record of the valid login (empty until there is one).
    const SessionState &globals() const { return m_globals; }
    bool loggedIn() const { return m_loggedIn; }

    QLineEdit *jmenole() const { return m_jmenole; }
    QLineEdit *heslole() const { return m_heslole; }
    QPushButton *prihlasitb() const { return m_prihlasitb; }

public slots:
    void logIn();

signals:
    void loginSucceeded(const SessionState &globals);
    void loginFailed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QDateTime now() const;
    void startWait(qint64 milliseconds);

    Database &m_db;
    Prompter &m_prompter;
    const Lexicon &m_lexicon;
    SessionState m_base;
    SessionState m_globals;
    bool m_loggedIn = false;
    bool m_mustChangePassword = false;
    LoginCheck::Policy m_policy;
    QDateTime m_waitUntil;
    QTimer *m_waitTimer = nullptr;
    QLabel *m_cekanil = nullptr;
    QLineEdit *m_jmenole = nullptr;
    QLineEdit *m_heslole = nullptr;
    QPushButton *m_prihlasitb = nullptr;
    CaptionSet m_captions{QStringLiteral("Tloginf")};
};
