#pragma once

#include "base/sessionstate.h"
#include "base/ui/captionset.h"

#include <QDialog>

class LanguageEngine;
class Lexicon;
class Prompter;
class QLineEdit;
class QPushButton;
class UsersStore;

// Asked after a login with a default account that still has its shipped password, before
// the main window opens: the new password twice, at least `minimumLength` characters, not the
// shipped one. Accepted once the new password is stored; cancelled, nobody is logged in.
// Show it with open() (or exec() in the program).
class PasswordChangeDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int minimumLength = 8;

    PasswordChangeDialog(UsersStore &store, Prompter &prompter, const Lexicon &lexicon, const SessionState &user,
                         QWidget *parent = nullptr);

    void applyCaptions(LanguageEngine &languages);

    QLineEdit *noveheslole() const { return m_password; }
    QLineEdit *noveheslo2le() const { return m_again; }
    QPushButton *zmenitheslob() const { return m_change; }

public slots:
    // Checks the two texts and stores the password; the dialog stays open on a fault.
    void changePassword();

private:
    UsersStore &m_store;
    Prompter &m_prompter;
    const Lexicon &m_lexicon;
    SessionState m_user;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_again = nullptr;
    QPushButton *m_change = nullptr;
    CaptionSet m_captions{QStringLiteral("Tpasswordf")};
};
