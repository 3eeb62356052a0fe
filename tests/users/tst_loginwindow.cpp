/*
 * Drives the login dialog on SQLite through its widgets, which are found by object name or by
 * accessors. It covers the dialog's look, a valid login, a wrong one, closing without a login, the
 * Enter keys and the throttle wait. Results are read from QDialog::finished, the loginFailed
 * signal, loggedIn and globals. Error messages go through the fixture's prompter, which each test
 * primes with expectMessage before an error is due. The throttle test sets a Policy whose clock
 * reads a local variable, and calls updateWait after moving it.
 */
#include "users/ui/loginwindow.h"
#include "support/enginefixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class TestLoginWindow : public QObject
{
    Q_OBJECT

private slots:
    // Checks the title, the stay-on-top flag, masked password entry, the accessible name and the
    // button caption.
    void looksAsDesigned()
    {
        EngineCase c(QStringLiteral("sqlite"));
        LoginWindow w(c.db, c.prompter, c.lexicon, {});
        QCOMPARE(w.windowTitle(), QStringLiteral("login"));
        QVERIFY(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("heslole"))->echoMode(), QLineEdit::Password);
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("jmenole"))->accessibleName(), QStringLiteral("jméno:"));
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("prihlasitb"))->text(), QStringLiteral("přihlásit"));
    }

    void validLoginClosesWithTheUserRecord()
    {
        EngineCase c(QStringLiteral("sqlite"));
        SessionState base;
        base.settingsFolder = QStringLiteral("/s/");
        LoginWindow w(c.db, c.prompter, c.lexicon, base);
        QSignalSpy finished(&w, &QDialog::finished);
        QSignalSpy failed(&w, &LoginWindow::loginFailed);
        w.open();
        // The padded name and password show that both inputs are trimmed before the check. The
        // name field is rewritten without blanks afterwards.
        w.jmenole()->setText(QStringLiteral(" user "));
        w.heslole()->setText(QStringLiteral("tolk "));
        QTest::mouseClick(w.prihlasitb(), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        // A valid login accepts the dialog exactly once and emits no loginFailed.
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        QCOMPARE(failed.count(), 0);
        QVERIFY(w.loggedIn());
        // The session takes the user name from the login, while settingsFolder comes from the base
        // state passed to the constructor.
        QCOMPARE(w.globals().userName, QStringLiteral("user"));
        QCOMPARE(w.globals().settingsFolder, QStringLiteral("/s/"));
        QCOMPARE(w.jmenole()->text(), QStringLiteral("user"));
        QVERIFY(c.prompter.messages().isEmpty());
    }

    void wrongLoginShowsMessageAndStaysOpen()
    {
        EngineCase c(QStringLiteral("sqlite"));
        LoginWindow w(c.db, c.prompter, c.lexicon, {});
        QSignalSpy finished(&w, &QDialog::finished);
        w.open();
        // The prompter is told one message is due before the wrong login raises it.
        c.prompter.expectMessage();
        w.jmenole()->setText(QStringLiteral("admin"));
        w.heslole()->setText(QStringLiteral("wrong"));
        w.logIn();
        // One error message with its caption and text. The dialog then stays visible and finished
        // is not sent.
        QCOMPARE(c.prompter.messages().size(), 1);
        QCOMPARE(c.prompter.messages().at(0).kind, Prompter::Kind::Error);
        QCOMPARE(c.prompter.messages().at(0).caption, QStringLiteral("chyba přihlášení"));
        QCOMPARE(c.prompter.messages().at(0).text, QStringLiteral("Špatné jméno nebo heslo."));
        QVERIFY(w.isVisible());
        QCOMPARE(finished.count(), 0);
    }

    void closingWithoutLoginFails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        // Three ways to end without a login. The first closes an empty window. The second closes
        // after a valid login is typed but never submitted. The third submits an unknown name with
        // an empty password, the Ends outcome, and the dialog rejects itself.
        QTest::newRow("window closed") << "" << "";
        QTest::newRow("closed after typing a valid login") << "admin" << "580247";
        QTest::newRow("unknown name, empty password") << "nobody" << "";
    }
    void closingWithoutLoginFails()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        EngineCase c(QStringLiteral("sqlite"));
        LoginWindow w(c.db, c.prompter, c.lexicon, {});
        QSignalSpy finished(&w, &QDialog::finished);
        QSignalSpy failed(&w, &LoginWindow::loginFailed);
        w.open();
        w.jmenole()->setText(name);
        w.heslole()->setText(password);
        if (name == QLatin1String("nobody"))
            w.logIn(); // the window closes by itself
        else
            w.close();
        // Every case rejects once, emits loginFailed once and shows no message.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
        QCOMPARE(failed.count(), 1);
        QVERIFY(!w.loggedIn());
        QVERIFY(c.prompter.messages().isEmpty());
    }

    void enterMovesOnToTheButton()
    {
        EngineCase c(QStringLiteral("sqlite"));
        LoginWindow w(c.db, c.prompter, c.lexicon, {});
        QSignalSpy finished(&w, &QDialog::finished);
        w.show();
        // The window must really be active, or the key clicks would not reach the focused widget.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.jmenole()->setFocus();
        w.jmenole()->setText(QStringLiteral("admin"));
        // Return in the name field and Enter in the password field each move focus to the button
        // and do not submit. Only Return on the button logs in.
        QTest::keyClick(w.jmenole(), Qt::Key_Return);
        QVERIFY(w.prihlasitb()->hasFocus());
        w.heslole()->setFocus();
        w.heslole()->setText(QStringLiteral("580247"));
        QTest::keyClick(w.heslole(), Qt::Key_Enter);
        QVERIFY(w.prihlasitb()->hasFocus());
        QCOMPARE(finished.count(), 0);
        QTest::keyClick(w.prihlasitb(), Qt::Key_Return);
        QCOMPARE(finished.count(), 1);
        QVERIFY(w.loggedIn());
    }

    // After three failures the button waits, and the window says for how long.
    void failuresMakeTheButtonWaitAndSaySo()
    {
        EngineCase c(QStringLiteral("sqlite"));
        QDateTime now(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
        LoginCheck::Policy policy;
        // The lambda captures now by reference, so moving the local variable moves the dialog's
        // clock.
        policy.clock = [&now] { return now; };
        LoginWindow w(c.db, c.prompter, c.lexicon, {});
        w.setPolicy(policy);
        w.open();
        w.jmenole()->setText(QStringLiteral("admin"));
        // Each wrong click raises one error message. After the third failure a 1 s wait disables
        // the button and shows the wait label.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            QVERIFY(w.prihlasitb()->isEnabled());
            w.heslole()->setText(QStringLiteral("guess"));
            c.prompter.expectMessage();
            QTest::mouseClick(w.prihlasitb(), Qt::LeftButton);
        }
        QCOMPARE(c.prompter.messages().size(), 3);
        QVERIFY(!w.prihlasitb()->isEnabled());
        QVERIFY(w.cekanil()->isVisible());
        QCOMPARE(w.cekanil()->text(), QStringLiteral("Příliš mnoho neúspěšných pokusů. Další pokus bude možný za 1 s."));

        now = now.addMSecs(1000);
        // updateWait reads the clock again. With the second paid, the button comes back and the
        // label hides.
        w.updateWait();
        QVERIFY(w.prihlasitb()->isEnabled());
        QVERIFY(!w.cekanil()->isVisible());
        w.heslole()->setText(QStringLiteral("guess"));
        c.prompter.expectMessage();
        w.logIn();
        // The fourth failure sets the doubled wait of 2 s.
        QCOMPARE(w.cekanil()->text(), QStringLiteral("Příliš mnoho neúspěšných pokusů. Další pokus bude možný za 2 s."));
        // The right password while waiting: nothing is checked, the window stays.
        w.heslole()->setText(QStringLiteral("580247"));
        w.logIn();
        QVERIFY(!w.loggedIn());
        QVERIFY(w.isVisible());
        // Once 2 s have passed, the shipped password is checked and accepted, and the dialog
        // reports that it must be changed.
        now = now.addMSecs(2000);
        w.updateWait();
        w.logIn();
        QVERIFY(w.loggedIn());
        QVERIFY(w.mustChangePassword());
    }
};

QTEST_MAIN(TestLoginWindow)
#include "tst_loginwindow.moc"
