#include "users/ui/loginwindow.h"
#include "app/ui/mainwindow.h"
#include "app/ui/programblock.h"
#include "db/ui/connectiondialog.h"
#include "app/ui/devicelistactions.h"
#include "support/fakeshell.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QtTest>

// Screen readers and desktop automation find every input by its caption: each window's
// inputs, lists and icon-only buttons carry an accessible name.
class TestAccessibility : public QObject
{
    Q_OBJECT

    static QStringList unnamedInputs(const QWidget &window)
    {
        QStringList unnamed;
        const QList<QWidget *> widgets = window.findChildren<QWidget *>();
        for (QWidget *w : widgets) {
            const bool input = qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
                || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QPlainTextEdit *>(w)
                || qobject_cast<QTextEdit *>(w) || qobject_cast<QAbstractItemView *>(w);
            const auto *button = qobject_cast<QAbstractButton *>(w);
            const bool iconOnly = button && button->text().isEmpty();
            // Parts of compound widgets (a combo's own edit and pop-up list, a table's headers,
            // a tab bar's scroll buttons, a calendar's navigation) are named through their
            // owner; controls hidden on purpose are not read out.
            static const QStringList parts{QStringLiteral("QHeaderView"), QStringLiteral("QTableCornerButton"),
                                           QStringLiteral("QComboBoxListView")};
            if (qobject_cast<QComboBox *>(w->parentWidget()) || w->objectName().startsWith(QLatin1String("qt_"))
                || parts.contains(QString::fromLatin1(w->metaObject()->className()))
                || qobject_cast<QTabBar *>(w->parentWidget()) || w->isHidden())
                continue;
            if ((input || iconOnly) && w->accessibleName().trimmed().isEmpty())
                unnamed << QStringLiteral("%1 (%2 in %3 %4)").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()),
                    QString::fromLatin1(w->parentWidget()->metaObject()->className()), w->parentWidget()->objectName());
        }
        return unnamed;
    }

private slots:
    void everyWindowNamesItsInputs()
    {
        TestHome home;
        AppHome appHome(home.folder());
        appHome.prepare();
        ScriptedPrompter prompter;
        FakeShell shell;
        ProgramBlock program(appHome, QStringLiteral("kx"), prompter, shell);
        QCOMPARE(program.start(), ProgramBlock::Started::MainWindow);
        program.mainWindow()->setSqlPageShown(true);

        // The main window holds its pages, the users editor, the SQL page and the device card.
        QStringList unnamed = unnamedInputs(*program.mainWindow());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));

        LoginWindow login(program.context().db, prompter, program.context().lexicon, program.context().globals);
        unnamed = unnamedInputs(login);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));

        ConnectionDialog connection(appHome.path(QStringLiteral("mssql.udl")), prompter, program.context().lexicon);
        unnamed = unnamedInputs(connection);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
