/*
 * Builds the modal dialog that replaces a shipped default password, and stores the new password
 * through UsersStore::setPassword once it passes the checks. The two texts are trimmed and checked
 * against minimumLength, then compared with each other, then checked against the shipped
 * passwords. Each refusal shows an error, focuses the edit at fault and leaves the dialog open.
 * Only a successful store clears the edits and accepts.
 */
#include "users/ui/passwordchangedialog.h"

#include "base/lexicon.h"
#include "base/messagenumbers.h"
#include "base/prompter.h"
#include "db/dberror.h"
#include "users/loginmessages.h"
#include "users/useraccounts.h"
#include "users/usersstore.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

PasswordChangeDialog::PasswordChangeDialog(UsersStore &store, Prompter &prompter, const Lexicon &lexicon,
                                           const SessionState &user, QWidget *parent)
    : QDialog(parent), m_store(store), m_prompter(prompter), m_lexicon(lexicon), m_user(user)
{
    setObjectName(QStringLiteral("Tpasswordf"));
    m_captions.add(objectName(), QStringLiteral("změna hesla"), [this](const QString &text) {
        setWindowTitle(CaptionSet::plain(text));
    });
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(true);

    auto *layout = new QGridLayout(this);
    // This explanation is read from the lexicon once, here, and is not in the caption set, so
    // applyCaptions leaves it unchanged.
    auto *why = new QLabel(m_lexicon.text(LoginMessage::DefaultPasswordMustGo), this);
    why->setObjectName(QStringLiteral("duvodl"));
    why->setWordWrap(true);
    layout->addWidget(why, 0, 0, 1, 2);
    auto addEdit = [&](const QString &name, const QString &labelName, const QString &caption, int row) {
        auto *label = new QLabel(this);
        label->setObjectName(labelName);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setEchoMode(QLineEdit::Password);
        label->setBuddy(edit);
        m_captions.add(label, caption);
        layout->addWidget(label, row, 0);
        layout->addWidget(edit, row, 1);
        return edit;
    };
    m_password = addEdit(QStringLiteral("noveheslole"), QStringLiteral("noveheslol"), QStringLiteral("nové heslo:"), 1);
    m_again = addEdit(QStringLiteral("noveheslo2le"), QStringLiteral("noveheslo2l"), QStringLiteral("nové heslo znovu:"), 2);

    auto *buttons = new QHBoxLayout;
    m_change = new QPushButton(this);
    m_change->setObjectName(QStringLiteral("zmenitheslob"));
    // As the default button, it is pressed by Enter in either edit.
    m_change->setDefault(true);
    m_captions.add(m_change, QStringLiteral("změnit heslo"));
    auto *cancel = new QPushButton(this);
    cancel->setObjectName(QStringLiteral("stornoheslob"));
    m_captions.add(cancel, QStringLiteral("storno"));
    buttons->addStretch();
    buttons->addWidget(m_change);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 3, 0, 1, 2);
    connect(m_change, &QPushButton::clicked, this, &PasswordChangeDialog::changePassword);
    // Cancel only rejects, and nothing is stored.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_captions.applyDesignTexts(); // until the program applies its language
}

void PasswordChangeDialog::applyCaptions(LanguageEngine &languages)
{
    m_captions.apply(languages);
}

void PasswordChangeDialog::changePassword()
{
    // Trimmed as the login trims what is typed there.
    const QString password = m_password->text().trimmed();
    const QString again = m_again->text().trimmed();
    const QString caption = m_lexicon.text(LoginMessage::PasswordChangeCaption);
    // Every refusal shares the caption and moves focus to the edit that needs changing.
    const auto refuse = [&](const QString &text, QLineEdit *focus) {
        m_prompter.error(caption, text);
        focus->setFocus(Qt::OtherFocusReason);
    };
    // The checks run in this order, so a short text is refused before the two texts are compared.
    // A 7-character password stops here.
    if (password.size() < minimumLength)
        return refuse(m_lexicon.text(LoginMessage::PasswordTooShort).arg(minimumLength), m_password);
    if (password != again)
        return refuse(m_lexicon.text(LoginMessage::PasswordsDiffer), m_again);
    // The password is checked against the shipped passwords for this user's name, so the value
    // that forced the change is refused again.
    if (LoginCheck::isShippedPassword(m_store.defaultAccounts(), m_user.userName, password))
        return refuse(m_lexicon.text(LoginMessage::PasswordStillShipped), m_password);
    try {
        // The password is stored by user id. A DbError shows the database message and keeps the
        // dialog open with the texts still in place.
        m_store.setPassword(m_user.userId, password);
    } catch (const DbError &e) {
        m_prompter.error(m_lexicon.text(Message::ErrorCaption) + QStringLiteral(": ") + e.kind(), e.message());
        return;
    }
    // The edits are cleared before accept, so the password does not stay in the widgets once the
    // dialog closes.
    m_password->clear();
    m_again->clear();
    accept();
}
