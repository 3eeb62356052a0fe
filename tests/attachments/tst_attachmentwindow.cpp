/*
 * Drives AttachmentWindow end to end against a real database engine. Each test builds a Fixture
 * and seeds attachment rows directly through SQL, then opens the window for one owner. It acts
 * through named menu actions, mouse clicks on the grid or header, or drag-and-drop events. Before
 * each action the engine's prompter is scripted with the answer it must give; afterwards the test
 * reads back the recorded messages, the shell's started documents and the stored content.
 * Data-driven tests run once per binding and, for opening, once per engine name. initTestCase
 * starts the server once, before any test runs.
 */
#include "base/privatetemp.h"
#include "attachments/attachmentstore.h"
#include "attachments/ui/attachmentwindow.h"
#include "db/dialect.h"
#include "db/sqlquery.h"
#include "support/enginecontext.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableView>
#include <QUrl>
#include <QtTest>


namespace {
// One engine's kx1 and everything an attachment window needs.
struct Fixture : EngineContext
{
    // The engine name defaults to "sqlite"; openOffersChangedContent and saveAsWritesTheContent
    // pass "postgresql" to exercise the other engine.
    explicit Fixture(const QString &engineName = QStringLiteral("sqlite")) : EngineContext(engineName) {}

    // Writes the bytes to a file of that name in the fixture's own folder and returns its full
    // path. Tests use it both as a source to attach and as an existing save target.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.path(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // An attachment stored as an outside program could have stored it (any name).
    qint64 attach(AttachmentBinding binding, qint64 owner, const QString &name, const QByteArray &bytes)
    {
        // The binding chooses the table and owner column, so one insert statement serves both
        // bindings.
        const AttachmentTable &t = AttachmentTable::of(binding);
        SqlQuery q(engine.db);
        // The filename is bound exactly as given, without going through AttachmentStore, so tests
        // can plant names such as "../../plan.txt", "a/.." or a Windows path.
        q.setSql(QStringLiteral("insert into %1(%2,filename,filedata) values(:po,:pf,:pd)").arg(t.table, t.ownerColumn));
        q.bindInt64(QStringLiteral("po"), owner);
        q.bindText(QStringLiteral("pf"), name);
        q.bindBinary(QStringLiteral("pd"), bytes);
        q.execute();
        // Returns the key the dialect reports for the new row's "id" column, so a test can later
        // read back or remove that exact row.
        return engine.db.dialect().insertedKey(engine.db, t.table, QStringLiteral("id"));
    }
    QByteArray content(AttachmentBinding binding, qint64 owner, qint64 id)
    {
        // Collects an attachment's stored bytes in memory through AttachmentStore, so a test can
        // compare what the window stored with what was edited.
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        AttachmentStore::of(engine.db).writeContent(binding, owner, id, out);
        return out.data();
    }

    // Folder for the source and target files the tests create.
    TestHome files;
};

// Looks up a menu action by object name; findChild returns null when no action matches.
QAction *item(AttachmentWindow &w, const char *name)
{
    return w.findChild<QAction *>(QString::fromLatin1(name));
}

// Reads column 0 of every model row in view order, so the result reflects both sorting and
// removals. After removing "b.txt" from a, b, c it yields "a.txt", "c.txt".
QStringList shownNames(AttachmentWindow &w)
{
    QStringList names;
    for (int row = 0; row < w.grid()->model()->rowCount(); ++row)
        names << w.grid()->model()->index(row, 0).data().toString();
    return names;
}

// Moves only the current index, with no mouse event; actions that work on the current attachment
// read it from here.
void selectRow(AttachmentWindow &w, int row)
{
    w.grid()->setCurrentIndex(w.grid()->model()->index(row, 0));
}

// Waits for exposure because visualRect and mouse events need real geometry. The single click
// selects the row before the double click opens it, as a person's clicks would.
void doubleClickRow(AttachmentWindow &w, int row)
{
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    selectRow(w, row);
    const QRect cell = w.grid()->visualRect(w.grid()->model()->index(row, 0));
    QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w.grid()->viewport(), Qt::LeftButton, {}, cell.center());
}

// Shared data rows for the tests that run once per binding.
void addBindingRows()
{
    QTest::addColumn<AttachmentBinding>("binding");
    QTest::newRow("device") << AttachmentBinding::Device;
    QTest::newRow("contact") << AttachmentBinding::Contact;
}

bool isDevice(AttachmentBinding b)
{
    return b == AttachmentBinding::Device;
}
} // namespace

class TestAttachmentWindow : public QObject
{
    Q_OBJECT
private slots:
    // Runs once for the whole class; if the server cannot start, the error text becomes the
    // failure message.
    void initTestCase()
    {
        QString error;
        QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
    }

    // What each binding shows: caption, status text, menu in its order, the column.
    void bindingShowsItsOwner_data() { addBindingRows(); }
    void bindingShowsItsOwner()
    {
        QFETCH(AttachmentBinding, binding);
        Fixture f;
        // Owner 7 has a row under both bindings, so the window must filter by binding as well as
        // by owner: only "plan.pdf" may show.
        f.attach(binding, 7, QStringLiteral("plan.pdf"), "x");
        f.attach(isDevice(binding) ? AttachmentBinding::Contact : AttachmentBinding::Device, 7,
                 QStringLiteral("other binding.txt"), "y");
        AttachmentWindow w(f.ctx, binding);
        QCOMPARE(w.objectName(), isDevice(binding) ? QStringLiteral("Tdeviceatf") : QStringLiteral("Tprilohyzakaznikf"));
        // The device title uses the owner number 7; the contact title uses the name passed here
        // instead.
        w.openFor(7, QStringLiteral("Alfa s.r.o."));
        QVERIFY(w.isVisible());
        QCOMPARE(w.windowTitle(), isDevice(binding) ? QStringLiteral("přílohy k zařízení 7")
                                                    : QStringLiteral("přílohy k adrese Alfa s.r.o."));
        QCOMPARE(w.statusText(), f.engine.lexicon.text(4));
        QCOMPARE(shownNames(w), QStringList{QStringLiteral("plan.pdf")});
        QCOMPARE(w.grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("název souboru přílohy"));
        // 500 is the width on a fresh fixture, where no layout has been remembered yet.
        QCOMPARE(w.grid()->columnWidth(0), 500);
        QStringList menu;
        // Separators become a dash, so the comparison also checks where the separator sits in the
        // menu.
        for (QAction *a : w.grid()->actions())
            menu << (a->isSeparator() ? QStringLiteral("—") : a->text());
        const QString owners = isDevice(binding) ? QStringLiteral("zařízení") : QStringLiteral("klienty");
        QCOMPARE(menu, (QStringList{"přidat přílohu", "odebrat přílohu", "odstranit všechny přílohy",
                                    "uložit přílohu jako ", "—",
                                    QStringLiteral("filtrovat %1 obsahující tuto přílohu").arg(owners),
                                    QStringLiteral("filtrovat %1 obsahující jakoukoliv přílohu").arg(owners)}));
        // Opening the window must not ask anything.
        QVERIFY(f.engine.prompter.shown().isEmpty());
    }

    // Adding through the dialog and by dropping files; the window remembers its size and layout.
    void addByDialogAndDrop()
    {
        Fixture f;
        const QString report = f.file("report.pdf", "pdf");
        const QString notes = f.file("notes.txt", "notes");
        {
            AttachmentWindow w(f.ctx, AttachmentBinding::Device);
            w.openFor(4);
            f.engine.prompter.expectOpenFile(report);
            // Each trigger consumes one scripted open-file answer. Choosing the same file twice
            // gives two rows, so duplicate names are kept.
            item(w, "pidatplohu1")->trigger();
            f.engine.prompter.expectOpenFile(report);
            item(w, "pidatplohu1")->trigger();
            QCOMPARE(shownNames(w), (QStringList{"report.pdf", "report.pdf"}));

            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(notes), QUrl::fromLocalFile(report)});
            // The drag-enter must be accepted, or the drop would be meaningless. The two URLs add
            // two rows, giving 2 + 2 = 4.
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&w, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&w, &drop);
            QCOMPARE(shownNames(w).size(), 4);
            QVERIFY(shownNames(w).contains(QStringLiteral("notes.txt")));

            // Cancelled: nothing changes.
            f.engine.prompter.expectOpenFile(QVariant());
            item(w, "pidatplohu1")->trigger();
            QCOMPARE(shownNames(w).size(), 4);
            // This size and column width must come back in the next window.
            w.resize(700, 420);
            w.grid()->setColumnWidth(0, 321);
            w.close();
        }
        // A new window on the same fixture restores 700x420 and width 321, so the layout was
        // stored by the time close returned.
        AttachmentWindow again(f.ctx, AttachmentBinding::Device);
        again.openFor(4);
        QCOMPARE(again.size(), QSize(700, 420));
        QCOMPARE(again.grid()->columnWidth(0), 321);
    }

    // Opening: a private copy under the bare name, offered for storing when its content
    // changed (also at the same size), removed afterwards.
    void openOffersChangedContent_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<AttachmentBinding>("binding");
        QTest::addColumn<QByteArray>("edited");
        QTest::addColumn<bool>("asked");
        // The original is 21 bytes. "version 2 of the plan" is also 21 bytes, so the same-size row
        // proves a change is detected by content, not by size; "version 10 of the plan" is 22
        // bytes.
        const QByteArray original = "version 1 of the plan";
        // Every row runs against both engines.
        for (const char *engine : {"sqlite", "postgresql"}) {
            const QString e = QString::fromLatin1(engine);
            QTest::addRow("%s unchanged", engine) << e << AttachmentBinding::Device << original << false;
            QTest::addRow("%s same size", engine) << e << AttachmentBinding::Device << QByteArray("version 2 of the plan") << true;
            QTest::addRow("%s longer, contact", engine) << e << AttachmentBinding::Contact << QByteArray("version 10 of the plan") << true;
        }
    }
    void openOffersChangedContent()
    {
        QFETCH(QString, engine);
        QFETCH(AttachmentBinding, binding);
        QFETCH(QByteArray, edited);
        QFETCH(bool, asked);
        Fixture f(engine);
        // The stored name climbs two folders, yet the opened copy must be named just "plan.txt"
        // inside the private temp folder.
        const qint64 id = f.attach(binding, 3, QStringLiteral("../../plan.txt"), "version 1 of the plan");
        AttachmentWindow w(f.ctx, binding);
        w.openFor(3);
        QString opened;
        QFile::Permissions permissions;
        QFile::Permissions folderPermissions;
        // Records the path and permissions while the copy exists, then overwrites it with the
        // edited bytes as an editor would. It reports Ended, so the window checks for a change
        // without asking the person first.
        f.shell.onOpenDocument = [&](const QString &path) {
            opened = path;
            permissions = QFileInfo(path).permissions();
            folderPermissions = QFileInfo(QFileInfo(path).absolutePath()).permissions();
            QFile file(path);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(edited);
            return Shell::DocumentWait::Ended;
        };
        // Only a real change makes the window ask; the scripted Yes stores the edit.
        if (asked)
            f.engine.prompter.expectMessage(Prompter::Answer::Yes);
        doubleClickRow(w, 0);
        QCOMPARE(QFileInfo(opened).fileName(), QStringLiteral("plan.txt"));
        QVERIFY(QFileInfo(opened).absoluteFilePath().startsWith(PrivateTemp::folder()));
        // The copy must not be executable by anyone, nor readable or writable by others. Its
        // folder must be closed to group and others.
        QCOMPARE(permissions & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        QCOMPARE(folderPermissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        // The private folder is gone once the document has ended.
        QVERIFY(!QFileInfo::exists(QFileInfo(opened).absolutePath()));
        QCOMPARE(f.engine.prompter.messages().size(), asked ? 1 : 0);
        if (asked) {
            const auto question = f.engine.prompter.messages().first();
            QCOMPARE(question.text, f.engine.lexicon.text(53));
            QCOMPARE(question.caption, f.engine.lexicon.text(isDevice(binding) ? 0 : 3));
        }
        // Unchanged, the content is still the original; changed, it equals the edit because Yes
        // was answered.
        QCOMPARE(f.content(binding, 3, id), edited);
        QCOMPARE(w.currentId(), id);
    }

    // Names that are no file name, a program handed the file on, a row removed meanwhile, and
    // a file that may run code.
    void openHandlesWhatCanGoWrong()
    {
        Fixture f;
        const AttachmentBinding device = AttachmentBinding::Device;
        // Owner 1 shows these rows in insert order: row 0 "a/..", row 1 the Windows path, row 2
        // the desktop entry.
        f.attach(device, 1, QStringLiteral("a/.."), "x");
        // Only the last component, "kept.txt", must name the copy, even with backslash separators.
        const qint64 kept = f.attach(device, 1, QStringLiteral("C:\\docs\\kept.txt"), "kept");
        f.attach(device, 1, QStringLiteral("start.desktop"), "[Desktop Entry]\nExec=rm -rf ~\n");
        AttachmentWindow w(f.ctx, device);
        w.openFor(1);

        // ".." is refused before anything is written or started.
        f.engine.prompter.expectMessage();
        doubleClickRow(w, 0);
        // The refusal text is the lexicon entry followed by a space and the raw stored name.
        QCOMPARE(f.engine.prompter.messages().last().text, f.engine.lexicon.text(183) + QStringLiteral(" a/.."));
        QVERIFY(f.shell.started().isEmpty());

        // Handed to a running program: the person says when done, then the change is offered;
        // the row vanished meanwhile, so the edit is offered for saving elsewhere.
        f.shell.onOpenDocument = [&](const QString &path) {
            QFile file(path);
            file.open(QIODevice::Append);
            file.write(" and more");
            AttachmentStore::of(f.engine.db).remove(device, 1, kept);
            return Shell::DocumentWait::HandedOn;
        };
        // Where the orphaned edit is saved once the row turns out to be removed.
        const QString keptCopy = f.files.path("kept copy.txt");
        f.engine.prompter.expectMessage();                      // 181: press OK when done
        f.engine.prompter.expectMessage(Prompter::Answer::Yes); // 53: store it
        f.engine.prompter.expectMessage();                      // 184: removed meanwhile
        f.engine.prompter.expectSaveFile(keptCopy);
        // Consumes the four scripted answers below in order.
        doubleClickRow(w, 1);
        QCOMPARE(QFileInfo(f.shell.started().last().file).fileName(), QStringLiteral("kept.txt"));
        const auto shown = f.engine.prompter.messages();
        // Messages 181, 53 and 184 are the last three, so 181 is third from the end.
        QCOMPARE(shown[shown.size() - 3].text, f.engine.lexicon.text(181) + QStringLiteral("\nkept.txt"));
        QCOMPARE(shown.last().text, f.engine.lexicon.text(184) + QStringLiteral("\nkept.txt"));
        QFile copy(keptCopy);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The saved copy holds the original content plus the appended edit.
        QCOMPARE(copy.readAll(), QByteArray("kept and more"));
        // The removed row leaves the list, so row 1 is now "start.desktop".
        QCOMPARE(shownNames(w), (QStringList{"a/..", "start.desktop"}));

        // A desktop entry asks first; No starts nothing.
        const int startedBefore = f.shell.started().size();
        // No to the careful question must start nothing.
        f.engine.prompter.expectMessage(Prompter::Answer::No);
        doubleClickRow(w, 1);
        QCOMPARE(f.engine.prompter.messages().last().kind, Prompter::Kind::CarefulQuestion);
        QCOMPARE(f.shell.started().size(), startedBefore);
        // Every scripted answer in this test was consumed.
        QVERIFY(f.engine.prompter.scriptDone());
    }

    // Removing one and all: each binding's question; No keeps everything; nothing is asked
    // without a current attachment.
    void removeAsksByBinding_data() { addBindingRows(); }
    void removeAsksByBinding()
    {
        QFETCH(AttachmentBinding, binding);
        Fixture f;
        const Lexicon &lex = f.engine.lexicon;
        // Each file's content equals its name.
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            f.attach(binding, 2, QString::fromLatin1(name), name);
        // Owner 9's row must survive removing all of owner 2's attachments.
        f.attach(binding, 9, QStringLiteral("other.txt"), "o");
        AttachmentWindow w(f.ctx, binding);
        w.openFor(2);
        // Row 1 is "b.txt", the one removal targets.
        selectRow(w, 1);
        // No must leave all three rows.
        f.engine.prompter.expectMessage(Prompter::Answer::No);
        item(w, "odebratplohu1")->trigger();
        QCOMPARE(shownNames(w).size(), 3);
        f.engine.prompter.expectMessage(Prompter::Answer::Yes);
        item(w, "odebratplohu1")->trigger();
        QCOMPARE(shownNames(w), (QStringList{"a.txt", "c.txt"}));
        // After removing the current row, "a.txt" becomes current.
        QCOMPARE(w.currentFileName(), QStringLiteral("a.txt"));
        f.engine.prompter.expectMessage(Prompter::Answer::Yes);
        item(w, "smazatvechnyplohy1")->trigger();
        QVERIFY(shownNames(w).isEmpty());
        const auto asked = f.engine.prompter.messages();
        // Three questions were asked: No and Yes for one attachment, then Yes for all.
        QCOMPARE(asked.size(), 3);
        for (const auto &question : asked) {
            QCOMPARE(question.kind, Prompter::Kind::CarefulQuestion);
            QCOMPARE(question.caption, lex.text(3));
        }
        // The device binding asks with one lexicon text, the contact binding with two joined.
        QCOMPARE(asked[0].text, isDevice(binding) ? lex.text(6) : lex.text(32) + lex.text(34));
        QCOMPARE(asked[2].text, isDevice(binding) ? lex.text(7) : lex.text(33) + u' ' + lex.text(34));
        QVERIFY(AttachmentStore::of(f.engine.db).hasAttachments(binding, 9));

        // An empty list: nothing is asked, nothing is offered.
        for (const char *name : {"odebratplohu1", "smazatvechnyplohy1", "uloitplohujako1", "filtrovattutoprilohu1"})
            item(w, name)->trigger();
        doubleClickRow(w, 0);
        QCOMPARE(f.engine.prompter.shown().size(), 3);
        QVERIFY(f.shell.started().isEmpty());
    }

    // Save as: the stored content goes to the chosen file, whole, replacing it.
    void saveAsWritesTheContent()
    {
        Fixture f(QStringLiteral("postgresql"));
        // Nine bytes, including a NUL and 0xff. The explicit length keeps the leading zero byte
        // from ending the literal.
        const QByteArray bytes("\x00\x01binary\xff", 9);
        f.attach(AttachmentBinding::Contact, 5, QStringLiteral("scan.bin"), bytes);
        AttachmentWindow w(f.ctx, AttachmentBinding::Contact);
        w.openFor(5, QStringLiteral("Beta"));
        // The target already exists and is longer than the content, so the exact comparison below
        // proves it was replaced whole rather than partly overwritten.
        const QString target = f.file("old.bin", "an older, longer file");
        f.engine.prompter.expectSaveFile(target);
        item(w, "uloitplohujako1")->trigger();
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), bytes);
        // No ".kxpart" file may remain beside the target after saving.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".kxpart")));
    }

    // Title clicks: descending first, then ascending, the direction shared by both windows.
    void titleClickSortsBothWindowsInTurn()
    {
        Fixture f;
        // Inserted in the order b, c, a under both bindings for owner 1.
        for (const char *name : {"b.txt", "c.txt", "a.txt"}) {
            f.attach(AttachmentBinding::Device, 1, QString::fromLatin1(name), name);
            f.attach(AttachmentBinding::Contact, 1, QString::fromLatin1(name), name);
        }
        AttachmentWindow devices(f.ctx, AttachmentBinding::Device);
        AttachmentWindow contacts(f.ctx, AttachmentBinding::Contact);
        devices.openFor(1);
        // A point just inside the header's first section, reused for the second window.
        const QPoint title = devices.grid()->horizontalHeader()->rect().topLeft() + QPoint(10, 5);
        QTest::mouseClick(devices.grid()->horizontalHeader()->viewport(), Qt::LeftButton, {}, title);
        // The first click sorts descending.
        QCOMPARE(shownNames(devices), (QStringList{"c.txt", "b.txt", "a.txt"}));
        devices.close();
        contacts.openFor(1, QStringLiteral("x"));
        QTest::mouseClick(contacts.grid()->horizontalHeader()->viewport(), Qt::LeftButton, {}, title);
        // The contacts window's first click sorts ascending, so the direction alternates across
        // windows of both bindings rather than per window.
        QCOMPARE(shownNames(contacts), (QStringList{"a.txt", "b.txt", "c.txt"}));
    }

    // The filters hand the owner list its statement; closing tells the owner's indicators.
    void filtersAndCloseAreAnnounced()
    {
        Fixture f;
        f.attach(AttachmentBinding::Contact, 4, QStringLiteral("x.txt"), "x");
        AttachmentWindow w(f.ctx, AttachmentBinding::Contact);
        // The spies are attached before openFor so no emission is missed.
        QSignalSpy filters(&w, &AttachmentWindow::ownerFilterChosen);
        QSignalSpy closed(&w, &AttachmentWindow::closedFor);
        w.openFor(4, QStringLiteral("Gama"));
        item(w, "filtrovattutoprilohu1")->trigger();
        item(w, "filtrovatjakoukolivprilohu1")->trigger();
        QCOMPARE(filters.size(), 2);
        // The second signal argument is a ListStatement. The "this attachment" filter selects
        // contacts by id and binds the current file name as its first text parameter.
        const auto byThis = filters.first().at(1).value<ListStatement>();
        QVERIFY(byThis.sql.startsWith(QLatin1String("select * from contacts where contactid in (")));
        QCOMPARE(byThis.textParameters.value(0).second, QStringLiteral("x.txt"));
        w.close();
        QCOMPARE(closed.size(), 1);
        // closedFor's second argument carries owner 4.
        QCOMPARE(closed.first().at(1).toLongLong(), 4);
    }
};

QTEST_MAIN(TestAttachmentWindow)
#include "tst_attachmentwindow.moc"
