#include "users/ui/loginwindow.h"
#include "base/messagenumbers.h"

#include "base/lexicon.h"
#include "base/prompter.h"
#include "users/useraccounts.h"
#include "db/dberror.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

LoginWindow::LoginWindow(Database &db, Prompter &prompter, const Lexicon &lexicon, const SessionState &base,
                 QWidget *parent)
    : QDialog(parent), m_db(db), m_prompter(prompter), m_lexicon(lexicon), m_base(base)
{
    setObjectName(QStringLiteral("Tloginf"));
    m_captions.add(objectName(), QStringLiteral("login"), [this](const QString &text) {
        setWindowTitle(CaptionSet::plain(text));
    });
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(true);

    QFont large = font();
    large.setPointSizeF(large.pointSizeF() > 0 ? large.pointSizeF() * 1.6 : 16);

    auto *layout = new QGridLayout(this);
    auto addEdit = [&](const QString &name, const QString &labelName, const QString &caption, int row) {
        auto *label = new QLabel(this);
        label->setObjectName(labelName);
        label->setFont(large);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setFont(large);
        edit->installEventFilter(this);
        label->setBuddy(edit);
        m_captions.add(label, caption);
        layout->addWidget(label, row, 0);
        layout->addWidget(edit, row, 1);
        return edit;
    };
    m_jmenole = addEdit(QStringLiteral("jmenole"), QStringLiteral("jmenol"), QStringLiteral("jméno:"), 0);
    m_heslole = addEdit(QStringLiteral("heslole"), QStringLiteral("heslol"), QStringLiteral("heslo:"), 1);
    m_heslole->setEchoMode(QLineEdit::Password);

    m_prihlasitb = new QPushButton(this);
    m_prihlasitb->setObjectName(QStringLiteral("prihlasitb"));
    m_captions.add(m_prihlasitb, QStringLiteral("přihlásit"));
    m_prihlasitb->setFont(large);
    layout->addWidget(m_prihlasitb, 2, 1);
    connect(m_prihlasitb, &QPushButton::clicked, this, &LoginWindow::logIn);

    m_captions.applyDesignTexts(); // until the program applies its language
}

void LoginWindow::applyCaptions(LanguageEngine &languages)
{
    m_captions.apply(languages);
}

bool LoginWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in either edit moves on to the button; a second Enter there logs in.
    if ((watched == m_jmenole || watched == m_heslole) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_prihlasitb->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LoginWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void LoginWindow::logIn()
{
    LoginCheck::Result r;
    try {
        r = LoginCheck::check(m_db, m_jmenole->text(), m_heslole->text(), m_base);
    } catch (const DbError &e) {
        m_prompter.error(m_lexicon.text(Message::ErrorCaption) + QStringLiteral(": ") + e.kind(), e.message());
        return;
    }
    m_jmenole->setText(r.name);
    m_heslole->setText(r.password);
    switch (r.outcome) {
    case LoginCheck::Outcome::NothingTyped:
        return;
    case LoginCheck::Outcome::Valid:
        m_globals = r.globals;
        m_loggedIn = true;
        accept();
        return;
    case LoginCheck::Outcome::Ends:
        // An empty password "matched": the window closes without a login.
        reject();
        return;
    case LoginCheck::Outcome::Wrong:
        m_prompter.error(m_lexicon.text(52), m_lexicon.text(51));
        m_jmenole->setFocus(Qt::OtherFocusReason);
        return;
    }
}

void LoginWindow::done(int)
{
    // However the window is closed, only a valid login counts.
    const int outcome = m_loggedIn ? QDialog::Accepted : QDialog::Rejected;
    QDialog::done(outcome);
    if (m_loggedIn)
        emit loginSucceeded(m_globals);
    else
        emit loginFailed();
}
