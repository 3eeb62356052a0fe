/*
 * Runs the whole program through ProgramBlock over a prepared AppHome, with a scripted prompter
 * and a shell object, and checks how the attachment windows connect to the rest of it. Each test
 * starts the program to its main window and seeds device rows and files through the database and
 * AttachmentStore. It then triggers main-window actions, card clicks or drops. It checks the
 * window's owner and title, the device list's rows, the card's picture and the tool bar
 * indicator's count. Contacts are reached through openAttachments, with a handler told when the
 * window closes.
 */
#include "app/ui/attachmentactions.h"
#include "app/ui/mainwindow.h"
#include "app/ui/programblock.h"
#include "attachments/attachmentstore.h"
#include "attachments/ui/attachmentwindow.h"
#include "devices/devicelistmodel.h"
#include "devices/ui/devicecardwindow.h"
#include "devices/ui/devicegrid.h"
#include "support/devicerows.h"
#include "support/fakeshell.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTableView>
#include <QUrl>
#include <QtTest>

// The attachment windows inside the running program: opened from the main window and from
// the device card, narrowing the device list, and the card following its device's files.
class TestAttachmentWiring : public QObject
{
    Q_OBJECT
private slots:
    void devicesReachTheirAttachments()
    {
        TestHome home;
        AppHome appHome(home.folder());
        appHome.prepare();
        ScriptedPrompter prompter;
        FakeShell shell;
        ProgramBlock program(appHome, QStringLiteral("kx"), prompter, shell);
        QCOMPARE(program.start(), ProgramBlock::Started::MainWindow);
        Database &db = program.context().db;
        AttachmentStore &store = AttachmentStore::of(db);
        TestHome files;
        const QString plan = files.path("plan.pdf");
        QFile f(plan);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("plan");
        f.close();
        // Twelve devices, of which 3, 8 and 12 get a file.
        for (int i = 1; i <= 12; ++i)
            insertDeviceRow(db);
        for (qint64 owner : {3, 8, 12})
            store.add(AttachmentBinding::Device, owner, plan);
        DeviceListActions &list = *program.deviceList();
        QVERIFY(list.grid()->setStatement(QStringLiteral("select * from devices order by devicenumber")));
        // Device 5 is the list's current device and has no attachment.
        QVERIFY(list.grid()->selectDevice(5));

        // prilohya: the list's current device; the filter by any attachment narrows the list.
        AttachmentWindow *window = program.attachments()->window(AttachmentBinding::Device);
        program.mainWindow()->action(QStringLiteral("prilohya"))->trigger();
        QVERIFY(window->isVisible());
        // The action opened the window for the list's current device, 5.
        QCOMPARE(window->owner(), 5);
        window->findChild<QAction *>(QStringLiteral("filtrovatjakoukolivprilohu1"))->trigger();
        const DeviceListModel &model = list.grid()->listModel();
        // The "any attachment" filter leaves the three devices with files. They come back as 12,
        // 8, 3, not in the ascending order set above.
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE((QList<qint64>{model.deviceNumber(0), model.deviceNumber(1), model.deviceNumber(2)}),
                 (QList<qint64>{12, 8, 3}));
        window->close();
        QVERIFY(!window->isVisible());

        // A new device's card: its picture opens that device's attachments, not the list's.
        program.mainWindow()->action(QStringLiteral("novezarizenia"))->trigger();
        DeviceCardWindow *card = list.card();
        QVERIFY(card->isVisible());
        const qint64 created = card->deviceNumber();
        // Twelve devices exist, so the new card's device is number 13.
        QCOMPARE(created, 13);
        auto *picture = card->findChild<QLabel *>(QStringLiteral("prilohaimage"));
        // The new device has no files yet, so the card must not claim any.
        QVERIFY(!card->showsAttachments());
        QTest::mouseClick(picture, Qt::LeftButton);
        QVERIFY(window->isVisible());
        QCOMPARE(window->owner(), created);
        QCOMPARE(window->windowTitle(), QStringLiteral("přílohy k zařízení 13"));
        // The picture before adding, to prove it changes once a file exists.
        const QImage none = picture->pixmap().toImage();
        prompter.expectOpenFile(plan);
        window->findChild<QAction *>(QStringLiteral("pidatplohu1"))->trigger();
        QVERIFY(card->showsAttachments());
        QCOMPARE(card->shownAttachmentCount(), 1);
        // Adding in the window updates the card's count and picture immediately.
        QVERIFY(picture->pixmap().toImage() != none);
        // Removed again while the device list stays open behind: no error, the picture follows.
        prompter.expectMessage(Prompter::Answer::Yes);
        window->findChild<QAction *>(QStringLiteral("odebratplohu1"))->trigger();
        QVERIFY(!card->showsAttachments());
        // Attached again, so the drop below brings the device to two files.
        prompter.expectOpenFile(plan);
        window->findChild<QAction *>(QStringLiteral("pidatplohu1"))->trigger();
        window->close();

        // Files dropped on the picture are attached to the card's device.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(plan)});
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(picture, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(picture, &drop);
        // The drop attached the file to device 13, the card's device, not the list's.
        QCOMPARE(store.list(AttachmentBinding::Device, created).size(), 2);
        // Only the removal question was asked; dropping asks nothing.
        QCOMPARE(prompter.messages().size(), 1); // the one question

        // No to the card's save question lets it close without storing.
        prompter.expectMessage(Prompter::Answer::No); // the card's "save?" on closing
        card->reject();
    }

    // The tool bar's indicator counts the list's current device's files and follows the
    // attachment window at once.
    void toolBarIndicatorCounts()
    {
        TestHome home;
        AppHome appHome(home.folder());
        appHome.prepare();
        ScriptedPrompter prompter;
        FakeShell shell;
        ProgramBlock program(appHome, QStringLiteral("kx"), prompter, shell);
        QCOMPARE(program.start(), ProgramBlock::Started::MainWindow);
        Database &db = program.context().db;
        TestHome files;
        const QString plan = files.path("plan.pdf");
        QFile f(plan);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("plan");
        f.close();
        // Three devices; only device 2 gets a file.
        for (int i = 1; i <= 3; ++i)
            insertDeviceRow(db);
        AttachmentStore::of(db).add(AttachmentBinding::Device, 2, plan);
        DeviceListActions &list = *program.deviceList();
        QVERIFY(list.grid()->setStatement(QStringLiteral("select * from devices order by devicenumber")));
        QAction *indicator = program.mainWindow()->action(QStringLiteral("prilohya"));
        QVERIFY(list.grid()->selectDevice(1));
        // Each new selection is followed by followCurrentDevice, which refreshes the indicator's
        // count and icon.
        list.followCurrentDevice();
        QCOMPARE(indicator->property("attachmentCount").toInt(), 0);
        const QImage none = indicator->icon().pixmap(QSize(24, 24)).toImage();
        QVERIFY(list.grid()->selectDevice(2));
        list.followCurrentDevice();
        QCOMPARE(indicator->property("attachmentCount").toInt(), 1);
        // The icon differs once the device has a file.
        QVERIFY(indicator->icon().pixmap(QSize(24, 24)).toImage() != none);

        // Opens the window for device 2, the list's current device.
        indicator->trigger();
        AttachmentWindow *window = program.attachments()->window(AttachmentBinding::Device);
        QVERIFY(window->isVisible());
        prompter.expectOpenFile(plan);
        window->findChild<QAction *>(QStringLiteral("pidatplohu1"))->trigger();
        // Adding in the window raises the count to 2 at once, with no further followCurrentDevice
        // call.
        QCOMPARE(indicator->property("attachmentCount").toInt(), 2);
        window->close();
        // No prompt appeared that was not scripted.
        QVERIFY(prompter.unexpected().isEmpty());
    }

    // The contact binding has its own entry point: the window of the contact asked for.
    void contactsHaveAnEntryPoint()
    {
        TestHome home;
        AppHome appHome(home.folder());
        appHome.prepare();
        ScriptedPrompter prompter;
        FakeShell shell;
        ProgramBlock program(appHome, QStringLiteral("kx"), prompter, shell);
        QCOMPARE(program.start(), ProgramBlock::Started::MainWindow);
        qint64 closedFor = 0;
        // Records which contact's window reported closing.
        program.attachments()->setContactClosedHandler([&](qint64 id) { closedFor = id; });
        AttachmentWindow *window = program.attachments()->openAttachments(AttachmentBinding::Contact, 42,
                                                                          QStringLiteral("Delta a.s."));
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->objectName(), QStringLiteral("Tprilohyzakaznikf"));
        QCOMPARE(window->windowTitle(), QStringLiteral("přílohy k adrese Delta a.s."));
        // Owner 0 opens nothing and returns null.
        QVERIFY(!program.attachments()->openAttachments(AttachmentBinding::Contact, 0));
        window->close();
        // Closing the window calls the handler with contact 42.
        QCOMPARE(closedFor, 42);
    }
};

QTEST_MAIN(TestAttachmentWiring)
#include "tst_attachmentwiring.moc"
