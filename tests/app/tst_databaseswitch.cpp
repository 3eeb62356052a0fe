#include "app/ui/devicelistactions.h"
#include "app/ui/mainwindow.h"
#include "app/ui/programblock.h"
#include "app/ui/settingspages.h"
#include "base/lexicon.h"
#include "db/database.h"
#include "db/dayscale.h"
#include "devices/devicelistmodel.h"
#include "devices/devicestore.h"
#include "devices/ui/devicegrid.h"
#include "support/enginefixture.h"
#include "support/fakeshell.h"

#include <QAction>
#include <QTableView>
#include <QtTest>

// "nová prázdná databáze" in the running program: the connection moves to the new database
// and every view goes with it, on both engines.
class TestDatabaseSwitch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
    }

    void everyViewFollowsTheNewDatabase_data()
    {
        EngineFixture::addEngineColumn();
        EngineFixture::addEngineRows();
    }
    void everyViewFollowsTheNewDatabase()
    {
        QFETCH(QString, engine);
        EngineCase c(engine, false);
        c.writeUdl();
        ScriptedPrompter prompter;
        FakeShell shell;
        ProgramBlock program(c.appHome, QStringLiteral("kx"), prompter, shell);
        QCOMPARE(program.start(), ProgramBlock::Started::MainWindow);
        Database &db = program.context().db;
        DeviceGrid &grid = *program.deviceList()->grid();
        program.deviceList()->useStatement(QStringLiteral("select * from devices order by devicenumber"));
        DeviceStore::of(db).insertNew(DayScale::placeholder(), QStringLiteral("first"));
        QCOMPARE(grid.listModel().rowCount(), 1);
        auto *users = program.mainWindow()->findChild<QTableView *>(QStringLiteral("usersdbgrid"));
        QVERIFY(users);
        const int accounts = users->model()->rowCount();
        QVERIFY(accounts >= 2);

        prompter.expectInput(QStringLiteral("novadb"));
        prompter.expectMessage();
        program.mainWindow()->action(QStringLiteral("novaprazdnadba"))->trigger();
        const auto told = prompter.messages().last();
        QCOMPARE(told.kind, Prompter::Kind::Information);
        QVERIFY2(told.text.contains(QLatin1String("novadb")) && told.text.endsWith(Lexicon::designText(149)),
                 qPrintable(told.text));
        // Painting before the list has read again must not touch the old database's result.
        grid.viewport()->repaint();
        QTRY_COMPARE(db.currentDatabase(), QStringLiteral("novadb"));
        QTRY_VERIFY(grid.listModel().isOpen());
        QCOMPARE(grid.listModel().rowCount(), 0);
        QVERIFY(program.mainWindow()->windowTitle().endsWith(QLatin1String(" novadb")));
        QTRY_COMPARE(users->model()->rowCount(), accounts); // the new database's default accounts

        // A new device goes into the new database and shows in the list at once.
        DeviceStore::of(db).insertNew(DayScale::placeholder(), QStringLiteral("second"));
        QCOMPARE(grid.listModel().rowCount(), 1);
        QCOMPARE(grid.listModel().value(0, QStringLiteral("internallog")).toString(), QStringLiteral("second"));
    }
};

QTEST_MAIN(TestDatabaseSwitch)
#include "tst_databaseswitch.moc"
