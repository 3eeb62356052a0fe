/*
 * Builds the modal login dialog and runs one attempt per button press through LoginCheck::check,
 * which decides the outcome and may ask for a wait. A wait is held as an absolute moment in
 * m_waitUntil. startWait sets it, disables the button and starts a 250 ms timer, whose updateWait
 * counts the seconds down and re-enables the button once the moment has passed. Every way of
 * closing goes through done(), which yields Accepted only after a valid login and then emits
 * loginSucceeded or loginFailed. now() uses the policy's clock when one is set, and UTC system
 * time otherwise.
 */
#include "users/ui/loginwindow.h"
#include "base/messagenumbers.h"

#include "base/lexicon.h"
#include "base/prompter.h"
#include "users/loginmessages.h"
#include "users/useraccounts.h"
#include "db/dberror.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

LoginWindow::LoginWindow(Database &db, Prompter &prompter, const Lexicon &lexicon, const SessionState &base,
                 QWidget *parent)
    : QDialog(parent), m_db(db), m_prompter(prompter), m_lexicon(lexicon), m_base(base)
{
    setObjectName(QStringLiteral("Tloginf"));
    // The window title comes from the 'login' caption after CaptionSet::plain.
    m_captions.add(objectName(), QStringLiteral("login"), [this](const QString &text) {
        setWindowTitle(CaptionSet::plain(text));
    });
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(true);

    QFont large = font();
    // A font sized in pixels reports a point size of -1, so 16 points is used in that case.
    // Otherwise the size is 1.6 times the current one, so 10 pt becomes 16 pt.
    large.setPointSizeF(large.pointSizeF() > 0 ? large.pointSizeF() * 1.6 : 16);

    auto *layout = new QGridLayout(this);
    auto addEdit = [&](const QString &name, const QString &labelName, const QString &caption, int row) {
        auto *label = new QLabel(this);
        label->setObjectName(labelName);
        label->setFont(large);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setFont(large);
        // Both edits are filtered by this dialog, so Enter reaches eventFilter before the line
        // edit sees it.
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

    m_cekanil = new QLabel(this);
    m_cekanil->setObjectName(QStringLiteral("cekanil"));
    m_cekanil->setWordWrap(true);
    m_cekanil->setVisible(false);
    layout->addWidget(m_cekanil, 3, 0, 1, 2);
    m_waitTimer = new QTimer(this);
    // A step every 250 ms keeps the shown seconds within a quarter second of the clock.
    m_waitTimer->setInterval(250);
    connect(m_waitTimer, &QTimer::timeout, this, &LoginWindow::updateWait);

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
            // Consuming the key means the first Enter only moves focus. The second Enter reaches
            // the focused button.
            m_prihlasitb->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LoginWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Before the window has a screen, the primary screen is used. With neither, the window stays
    // where it was placed.
    if (QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

QDateTime LoginWindow::now() const
{
    return m_policy.clock ? m_policy.clock() : QDateTime::currentDateTimeUtc();
}

void LoginWindow::startWait(qint64 milliseconds)
{
    // The wait is kept as an absolute moment, so the countdown follows the clock rather than
    // counting timer ticks.
    m_waitUntil = now().addMSecs(milliseconds);
    m_cekanil->setVisible(true);
    m_prihlasitb->setEnabled(false);
    m_waitTimer->start();
    // Called at once so the label shows the seconds before the first tick. A wait of 0 or less
    // ends here immediately.
    updateWait();
}

void LoginWindow::updateWait()
{
    // An invalid m_waitUntil means no wait is running, so the countdown ends.
    const qint64 left = m_waitUntil.isValid() ? now().msecsTo(m_waitUntil) : 0;
    if (left <= 0) {
        m_waitTimer->stop();
        m_waitUntil = QDateTime();
        m_cekanil->clear();
        m_cekanil->setVisible(false);
        m_prihlasitb->setEnabled(true);
        return;
    }
    // Rounds up: 1500 ms left shows 2 and 1 ms shows 1, so 0 never shows while the button is still
    // disabled.
    const qint64 seconds = (left + 999) / 1000;
    m_cekanil->setText(m_lexicon.text(LoginMessage::TryAgainIn).arg(seconds));
}

void LoginWindow::logIn()
{
    if (m_waitUntil.isValid())
        return; // still waiting; the button is disabled meanwhile
    LoginCheck::Result r;
    try {
        // check receives the raw texts together with the base record and the policy. A DbError
        // leaves both edits as typed.
        r = LoginCheck::check(m_db, m_jmenole->text(), m_heslole->text(), m_base, m_policy);
    } catch (const DbError &e) {
        m_prompter.error(m_lexicon.text(Message::ErrorCaption) + QStringLiteral(": ") + e.kind(), e.message());
        return;
    }
    // The name and password in the result are written back into the edits, so the next attempt
    // starts from what check returned.
    m_jmenole->setText(r.name);
    m_heslole->setText(r.password);
    switch (r.outcome) {
    case LoginCheck::Outcome::NothingTyped:
        return;
    case LoginCheck::Outcome::Valid:
        // The record and flags are set before accept(), because accept() ends in done(), which
        // reads m_loggedIn.
        m_globals = r.globals;
        m_loggedIn = true;
        m_mustChangePassword = r.mustChangePassword;
        accept();
        return;
    case LoginCheck::Outcome::Ends:
        // An empty password "matched": the window closes without a login.
        reject();
        return;
    case LoginCheck::Outcome::Wrong:
        m_prompter.error(m_lexicon.text(52), m_lexicon.text(51));
        m_jmenole->setFocus(Qt::OtherFocusReason);
        // A failure that starts no wait (waitMs 0) leaves the button usable.
        if (r.waitMs > 0)
            startWait(r.waitMs);
        return;
    case LoginCheck::Outcome::Waiting:
        // The name is still waiting from earlier failures, so the countdown starts with the time
        // that check reported.
        startWait(r.waitMs);
        return;
    }
}

void LoginWindow::done(int)
{
    // However the window is closed, only a valid login counts.
    const int outcome = m_loggedIn ? QDialog::Accepted : QDialog::Rejected;
    // The base class closes the dialog and stores the result first. The signals follow, so their
    // receivers see a finished dialog.
    QDialog::done(outcome);
    if (m_loggedIn)
        emit loginSucceeded(m_globals);
    else
        emit loginFailed();
}
