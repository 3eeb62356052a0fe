/*
 * Tests the users page: the grid layout kept in an ini file by field name, the grid's columns and
 * default-password marks, the rule that one administrator must remain, the login-log dialog, and
 * adding, updating, cancelling and failing edits. One editor serves both add and update.
 * loadCurrentUser fills it from the grid's current row and turns the add button into update. A
 * successful addOrUpdateUser or cancelEdit returns it to the empty new-user state that
 * expectNewUserEditor checks. fill and edit reach the line edits by object name, and tableRows
 * snapshots the users table to count the rows an action changed.
 */
#include "support/tablerows.h"
#include "users/ui/userspage.h"
#include "users/useraccounts.h"
#include "users/usersstore.h"
#include "db/passwordhash.h"
#include "db/sqlquery.h"
#include "support/enginefixture.h"

#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {
// findChild gives null when no child matches, so every name passed here must be a line edit on the
// page.
QLineEdit *edit(QWidget &w, const char *name)
{
    return w.findChild<QLineEdit *>(QString::fromLatin1(name));
}

// Sets every editor field. The first name is padded, so later checks can show that the page stores
// it trimmed.
void fill(UsersPage &page, const QString &name, const QString &password, const QString &type)
{
    edit(page, "usernamele")->setText(name);
    edit(page, "userpwle")->setText(password);
    edit(page, "firstnamele")->setText(QStringLiteral(" Jana "));
    edit(page, "lastnamele")->setText(QStringLiteral("Dvořáková"));
    edit(page, "phonele")->setText(QStringLiteral("777"));
    edit(page, "emaille")->setText(QStringLiteral("jana@example.com"));
    page.findChild<QComboBox *>(QStringLiteral("typecb"))->setCurrentText(type);
}


// In the empty new-user state the id label shows its own object name, the button carries the add
// caption and cancel is hidden. Every field and the type are empty.
void expectNewUserEditor(UsersPage &page)
{
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("uzidl"))->text(), QStringLiteral("uzidl"));
    QCOMPARE(page.findChild<QPushButton *>(QStringLiteral("adduserb"))->text(), QStringLiteral("přidat"));
    QVERIFY(page.findChild<QPushButton *>(QStringLiteral("stornouserb"))->isHidden());
    for (const char *name : {"usernamele", "userpwle", "firstnamele", "lastnamele", "phonele", "emaille"})
        QVERIFY2(edit(page, name)->text().isEmpty(), name);
    QVERIFY(page.findChild<QComboBox *>(QStringLiteral("typecb"))->currentText().isEmpty());
}
} // namespace

class TestUsersPage : public QObject
{
    Q_OBJECT

private slots:
    void layoutIsKeptByFieldAndOldLayoutsLoad()
    {
        EngineCase c(QStringLiteral("sqlite"));
        const QString gridsIni = c.appHome.path(QStringLiteral("grids.ini"));
        {
            // As an earlier version wrote it: columns named by their captions.
            QFile old(gridsIni);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // Each entry is name:width:visible. So the key and the first-name column are hidden,
            // and column 1 is 140 wide.
            old.write("[TForm1]\nusersdbgrid.Columns=userid:0:0,u\xc5\xbeivatelsk\xc3\xa9 jm\xc3\xa9no:140:1,"
                      "jm\xc3\xa9no:90:0,p\xc5\x99\xc3\xadjmen\xc3\xad:120:1,typ u\xc5\xbeivatele:100:1\n");
        }
        UsersPage page(c.db, c.prompter, c.lexicon);
        page.refresh();
        // The saved layout is applied after refresh has filled the grid, and later changes are
        // written back to the same file.
        page.keepLayoutIn(gridsIni);
        QTableView *grid = page.usersdbgrid();
        QVERIFY(grid->isColumnHidden(0)); // the key
        QVERIFY(grid->isColumnHidden(2)); // firstname, hidden in the old layout
        QCOMPARE(grid->columnWidth(1), 140);
        // The default-password mark came later: an old layout shows it at its end.
        QCOMPARE(page.layoutKeeper()->visibleFields(),
                 QStringList({QStringLiteral("username"), QStringLiteral("lastname"), QStringLiteral("usertype"),
                              QStringLiteral("userpw")}));

        // A resize, as a drag ends, is written by field name once it settles.
        grid->horizontalHeader()->resizeSection(3, 160);
        // QTRY_VERIFY polls because the file is written only once the resize settles. The entry
        // must then carry the field name lastname, not its caption, with the new width 160.
        QTRY_VERIFY(QString::fromUtf8([&] {
                        QFile f(gridsIni);
                        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                    }()).contains(QLatin1String("lastname:160:1")));
    }

    void gridShowsNoPassword()
    {
        EngineCase c(QStringLiteral("sqlite"));
        UsersPage page(c.db, c.prompter, c.lexicon);
        QSignalSpy status(&page, &UsersPage::statusText);
        // pageShown emits the status hint once and fills the model with the two shipped accounts.
        page.pageShown();
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("Dvojklikem můžete upravit uživatele."));
        QStandardItemModel *model = page.usersModel();
        QCOMPARE(model->rowCount(), 2);
        QStringList headers;
        // Collects the header captions and checks that no cell in any column looks like a password
        // hash.
        for (int col = 0; col < model->columnCount(); ++col) {
            headers << model->headerData(col, Qt::Horizontal).toString();
            for (int row = 0; row < model->rowCount(); ++row)
                QVERIFY(!PasswordHash::isHash(model->index(row, col).data().toString()));
        }
        QCOMPARE(headers, (QStringList{"userid", "uživatelské jméno", "jméno", "příjmení", "typ uživatele", "heslo"}));
        QVERIFY(page.usersdbgrid()->isColumnHidden(0));

        // The password column only marks the default accounts that keep their shipped password.
        const auto marks = [model] {
            QStringList m;
            for (int row = 0; row < model->rowCount(); ++row)
                m << model->index(row, 1).data().toString() + u'=' + model->index(row, 5).data().toString();
            return m;
        };
        // Each mark joins the user name in column 1 with column 5. At first both shipped accounts
        // still use their shipped passwords.
        QCOMPARE(marks(), (QStringList{"admin=výchozí heslo", "user=výchozí heslo"}));
        // Only the admin's mark clears after a new password is stored through UsersStore. The test
        // does no refresh, so the model must follow the store.
        UsersStore::of(c.db).setPassword(sessionFor(c.db, QStringLiteral("admin"), {}).userId, QStringLiteral("chosen-1"));
        QCOMPARE(marks(), (QStringList{"admin=", "user=výchozí heslo"}));
    }

    void lastAdministratorKeepsItsType()
    {
        EngineCase c(QStringLiteral("sqlite"));
        UsersPage page(c.db, c.prompter, c.lexicon);
        page.pageShown();
        // Row 0 is the admin, the only administrator at this point.
        page.usersdbgrid()->setCurrentIndex(page.usersModel()->index(0, 1));
        page.loadCurrentUser();
        page.findChild<QComboBox *>(QStringLiteral("typecb"))->setCurrentText(QStringLiteral("user"));
        const QStringList before = tableRows(c.db, QStringLiteral("users"), QStringLiteral("userid"));
        c.prompter.expectMessage();
        // Saving the admin as a plain user is refused with one error. The table stays as it was
        // and the editor keeps its inputs.
        QTest::mouseClick(page.findChild<QPushButton *>(QStringLiteral("adduserb")), Qt::LeftButton);
        QCOMPARE(c.prompter.messages().size(), 1);
        QCOMPARE(c.prompter.messages().at(0).kind, Prompter::Kind::Error);
        QCOMPARE(c.prompter.messages().at(0).text,
                 QStringLiteral("Poslednímu administrátorovi nelze změnit typ, alespoň jeden administrátor musí zůstat."));
        QCOMPARE(tableRows(c.db, QStringLiteral("users"), QStringLiteral("userid")), before);
        QCOMPARE(edit(page, "usernamele")->text(), QStringLiteral("admin")); // the editor keeps its inputs

        // With a second administrator the first may become a user.
        page.cancelEdit();
        // The padded, capitalised type must still count as administrator, or the later change of
        // admin to user would be refused.
        fill(page, QStringLiteral("jana"), QStringLiteral("heslo-jany"), QStringLiteral(" Administrator "));
        page.addOrUpdateUser();
        page.usersdbgrid()->setCurrentIndex(page.usersModel()->index(0, 1));
        page.loadCurrentUser();
        page.findChild<QComboBox *>(QStringLiteral("typecb"))->setCurrentText(QStringLiteral("user"));
        page.addOrUpdateUser();
        // Still one message, so the second save raised no error, and row 0 now shows user in its
        // type column.
        QCOMPARE(c.prompter.messages().size(), 1);
        QCOMPARE(page.usersModel()->index(0, 4).data().toString(), QStringLiteral("user"));
    }

    void loginLogListsTheAttempts()
    {
        EngineCase c(QStringLiteral("sqlite"));
        UsersPage page(c.db, c.prompter, c.lexicon);
        // Only the installation is set; the clock is left at its default.
        LoginCheck::Policy policy;
        policy.installation = QStringLiteral("desk-1: /srv/kx");
        // One failure and one success are logged before the dialog opens.
        LoginCheck::check(c.db, QStringLiteral("admin"), QStringLiteral("guess"), {}, policy);
        LoginCheck::check(c.db, QStringLiteral("user"), QStringLiteral("tolk"), {}, policy);
        auto *button = page.findChild<QPushButton *>(QStringLiteral("loginlogb"));
        QCOMPARE(button->text(), QStringLiteral("záznam přihlášení"));
        QTest::mouseClick(button, Qt::LeftButton);
        auto *log = page.findChild<QDialog *>(QStringLiteral("loginlogf"));
        QVERIFY(log);
        // The dialog shows the log asynchronously, so the test polls until it is visible.
        QTRY_VERIFY(log->isVisible());
        const QStringList lines = log->findChild<QPlainTextEdit *>(QStringLiteral("loginlogmemo"))->toPlainText().split(u'\n');
        // The newest line comes first. Each line ends with the tab-separated name, result word and
        // installation; what precedes them is not checked.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).endsWith(QStringLiteral("\tuser\túspěšné\tdesk-1: /srv/kx")), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).endsWith(QStringLiteral("\tadmin\tneúspěšné\tdesk-1: /srv/kx")), qPrintable(lines.at(1)));
        log->close();
    }

    void addThenUpdateChangesOneRowAndResets()
    {
        EngineCase c(QStringLiteral("sqlite"));
        UsersPage page(c.db, c.prompter, c.lexicon);
        page.pageShown();
        // The padded name must appear trimmed in the grid, as must the first name.
        fill(page, QStringLiteral(" jana "), QStringLiteral("heslo1"), QStringLiteral("userall"));
        QTest::mouseClick(page.findChild<QPushButton *>(QStringLiteral("adduserb")), Qt::LeftButton);
        QVERIFY(c.prompter.messages().isEmpty());
        // A successful add resets the editor and selects the new row, index 2 after the two
        // shipped accounts.
        expectNewUserEditor(page);
        QCOMPARE(page.usersModel()->rowCount(), 3);
        const int newRow = page.usersdbgrid()->currentIndex().row();
        QCOMPARE(newRow, 2);
        QCOMPARE(page.usersModel()->index(newRow, 1).data().toString(), QStringLiteral("jana"));
        QCOMPARE(page.usersModel()->index(newRow, 2).data().toString(), QStringLiteral("Jana"));
        QCOMPARE(page.usersModel()->index(newRow, 4).data().toString(), QStringLiteral("userall"));

        // Load the administrator and change the surname only.
        page.usersdbgrid()->setCurrentIndex(page.usersModel()->index(0, 1));
        page.loadCurrentUser();
        QCOMPARE(edit(page, "usernamele")->text(), QStringLiteral("admin"));
        // Loading leaves the password field empty, so a save without retyping keeps the stored
        // password.
        QVERIFY(edit(page, "userpwle")->text().isEmpty());
        QCOMPARE(page.findChild<QComboBox *>(QStringLiteral("typecb"))->currentText(), QStringLiteral("administrator"));
        QCOMPARE(page.findChild<QPushButton *>(QStringLiteral("adduserb"))->text(), QStringLiteral("aktualizovat"));
        QVERIFY(!page.findChild<QPushButton *>(QStringLiteral("stornouserb"))->isHidden());
        // The id label holds the loaded user's id as text.
        const qint32 adminId = page.findChild<QLabel *>(QStringLiteral("uzidl"))->text().toInt();
        QVERIFY(adminId > 0);

        const QStringList before = tableRows(c.db, QStringLiteral("users"), QStringLiteral("userid"));
        edit(page, "lastnamele")->setText(QStringLiteral("Novák"));
        page.addOrUpdateUser();
        QVERIFY(c.prompter.messages().isEmpty());
        const QStringList after = tableRows(c.db, QStringLiteral("users"), QStringLiteral("userid"));
        QCOMPARE(after.size(), before.size());
        // Only the first row, the admin, differs, and it now holds the new surname between
        // separators.
        QCOMPARE(after.mid(1), before.mid(1));
        QVERIFY(after[0] != before[0]);
        QVERIFY(after[0].contains(QStringLiteral("|Novák|")));
        // The grid's current user is still the admin after the save.
        QCOMPARE(page.currentUserId(), adminId);
        expectNewUserEditor(page);
        // The empty password field kept the shipped password working.
        QCOMPARE(int(LoginCheck::check(c.db, QStringLiteral("admin"), QStringLiteral("580247"), {}).outcome),
                 int(LoginCheck::Outcome::Valid));

        // Storno leaves an edit without touching the table.
        page.loadCurrentUser();
        page.cancelEdit();
        expectNewUserEditor(page);
        QCOMPARE(tableRows(c.db, QStringLiteral("users"), QStringLiteral("userid")), after);
    }

    void missingInput_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("message");
        // Each row blanks one required field with spaces. The number picks the expected error text
        // from the lexicon.
        QTest::newRow("name") << "  " << "pw" << "user" << 55;
        QTest::newRow("password") << "karel" << " " << "user" << 56;
        QTest::newRow("type") << "karel" << "pw" << " " << 57;
    }
    void missingInput()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, type);
        QFETCH(int, message);
        EngineCase c(QStringLiteral("sqlite"));
        UsersPage page(c.db, c.prompter, c.lexicon);
        page.pageShown();
        fill(page, name, password, type);
        c.prompter.expectMessage();
        page.addOrUpdateUser();
        QCOMPARE(c.prompter.messages().size(), 1);
        QCOMPARE(c.prompter.messages().at(0).kind, Prompter::Kind::Error);
        QCOMPARE(c.prompter.messages().at(0).caption, QStringLiteral("chyba"));
        QCOMPARE(c.prompter.messages().at(0).text, c.lexicon.text(message));
        // Nothing was written, so only the two shipped rows remain, and the editor still shows the
        // typed name.
        QCOMPARE(tableRows(c.db, QStringLiteral("users"), QStringLiteral("userid")).size(), 2);
        QCOMPARE(edit(page, "usernamele")->text(), name);
    }

    void databaseErrorKeepsTheInputs()
    {
        EngineCase c(QStringLiteral("sqlite"));
        UsersPage page(c.db, c.prompter, c.lexicon);
        page.pageShown();
        // Right after pageShown this loads the admin from the first row.
        page.loadCurrentUser();
        // Dropping the users table makes the update fail inside the database.
        c.db.execute(QStringLiteral("drop table users"));
        c.prompter.expectMessage();
        page.addOrUpdateUser();
        QCOMPARE(c.prompter.messages().size(), 1);
        // A database error has a prefixed caption, and its text names the users table.
        QVERIFY(c.prompter.messages().at(0).caption.startsWith(QStringLiteral("chyba: ")));
        QVERIFY(c.prompter.messages().at(0).text.contains(QStringLiteral("users")));
        // The editor stays in update mode with the loaded inputs, so the user can retry.
        QCOMPARE(edit(page, "usernamele")->text(), QStringLiteral("admin"));
        QCOMPARE(page.findChild<QPushButton *>(QStringLiteral("adduserb"))->text(), QStringLiteral("aktualizovat"));
    }
};

QTEST_MAIN(TestUsersPage)
#include "tst_userspage.moc"
