/*
 * Drives ImportWindow end to end through widgets it finds by object name, while a scripted
 * prompter supplies, in the order queued, the file to open, the separator, the start line and the
 * answer to each message. The WindowDb fixture builds a fresh database for each test; the helpers
 * in the anonymous namespace write the input file, count table rows, read the mapping list, pick a
 * column in a field's combo box and open a file. Most contacts tests follow one order: openFor,
 * openFile, choose at least one field, queue the start-line answer, then trigger the import action
 * and check messages, status text and inserted rows. The last two tests start the whole program
 * instead and reach the window through the main window's actions.
 */
#include "app/ui/mainwindow.h"
#include "app/ui/programblock.h"
#include "db/bootstrap.h"
#include "db/dayscale.h"
#include "db/sqlquery.h"
#include "devices/devicelistmodel.h"
#include "import/ui/importwindow.h"
#include "support/devicerows.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QStatusBar>
#include <QTableWidget>
#include <QtTest>

// The import window driven through its controls: the address book's columns as the mapping,
// the file's preview, the start-line question and what each outcome shows; and the device
// import opened from the main window, ending in the refreshed list.
class TestImportWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void contactsThroughTheWindow();
    void startLineAnswers_data();
    void startLineAnswers();
    void fileThatIsNotUtf8();
    void refusedLineIsReportedWhereItStopped();
    void quoteProblemShownBeforeTheImport();
    void whatWentInDifferentlyIsTold();
    void exportedListImportsBackFromTheMainWindow();
    void hiddenColumnsOfferedInTheirPlace();
};

namespace {
// The address book grid's columns in its order, as field and caption; two captions equal
// (as a language file can make them), which the import must keep apart.
QList<ImportWindow::FieldCaption> addressBookColumns()
{
    // Only the captions become the mapping list's visible keys; the field names address the combo
    // boxes through choice(). The two "telefon" entries let a test map phone3 alone and then find
    // phone1 empty, and the expected keys leave out the contactid and pico captions.
    return {{"contactid", "číslo zákazníka"}, {"firm", "název zákazníka, firma"}, {"lastname", "příjmení"},
            {"firstname", "křestní jméno"},   {"phone1", "telefon"},               {"phone3", "telefon"},
            {"email", "email"},               {"pico", "černá listina"},          {"fee", "paušál, tarif"},
            {"contacttype", "typ kontaktu"}};
}

// Per-test database fixture: the bootstrap steps run in this fixed sequence, and a failed
// connection or database creation stops the whole test process through qFatal rather than failing
// a single test.
struct WindowDb : WindowFixture
{
    WindowDb()
    {
        DatabaseBootstrap bootstrap(home, db, prompter, lexicon);
        if (!bootstrap.connect())
            qFatal("cannot connect");
        bootstrap.applyDateSettings();
        if (!bootstrap.ensureDatabase())
            qFatal("cannot create kx1");
        bootstrap.selectDatabase();
        bootstrap.upgradeSchema();
    }

    // Writes the given bytes unchanged, with no encoding step, so a test can hand over invalid
    // UTF-8; every call uses the same file name and overwrites the previous file, and the returned
    // path is the prompter's open-file answer.
    QString file(const QByteArray &bytes)
    {
        const QString path = dir.path(QStringLiteral("vstup.csv"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    // Counts a table's rows with count(*); after open() the query sits on its single result row,
    // so column 0 holds the count.
    int rows(const QString &table)
    {
        SqlQuery q(db);
        q.setSql(QStringLiteral("select count(*) from %1").arg(table));
        q.open();
        return q.value(0).toInt();
    }
};

// The window's controls are found by object name, so these names must match the ones the window
// sets on its widgets and actions.
QTableWidget *mappingList(ImportWindow &w) { return w.findChild<QTableWidget *>(QStringLiteral("datavl")); }
QTableWidget *preview(ImportWindow &w) { return w.findChild<QTableWidget *>(QStringLiteral("csvsg")); }
QAction *importAction(ImportWindow &w) { return w.findChild<QAction *>(QStringLiteral("importovata")); }
// An empty QString here means the status bar shows no message.
QString status(ImportWindow &w) { return w.findChild<QStatusBar *>(QStringLiteral("importsb"))->currentMessage(); }

// Collects column 0 of each mapping row, the caption shown to the user, in row order; duplicates
// stay, which is how the first test sees both "telefon" rows.
QStringList keys(ImportWindow &w)
{
    QStringList result;
    for (int r = 0; r < mappingList(w)->rowCount(); ++r)
        result << mappingList(w)->item(r, 0)->text();
    return result;
}

// Each field has its own combo box named "datavl_" plus the field name, so "phone3" finds its own
// box even though its caption equals phone1's.
QComboBox *choice(ImportWindow &w, const QString &field)
{
    return w.findChild<QComboBox *>(QStringLiteral("datavl_") + field);
}

// Selects by visible text such as "sloupec2". A missing box or text records a failure and returns
// from this helper only, so the box keeps its previous choice.
void choose(ImportWindow &w, const QString &field, const QString &column)
{
    QComboBox *box = choice(w, field);
    QVERIFY2(box, qPrintable(field));
    const int index = box->findText(column);
    QVERIFY2(index >= 0, qPrintable(column));
    box->setCurrentIndex(index);
}

// The answers are queued before the open action is triggered, because the prompter hands them out
// in queue order: first the file path, then the separator.
void openFile(WindowDb &f, ImportWindow &w, const QString &path, const QString &separator = QStringLiteral(";"))
{
    f.prompter.expectOpenFile(path);
    f.prompter.expectInput(separator);
    w.findChild<QAction *>(QStringLiteral("otevrita"))->trigger();
}
} // namespace

void TestImportWindow::initTestCase()
{
    // Applies to every test in this class; the input data write numbers with a decimal comma, as
    // in "1,5".
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
}

void TestImportWindow::contactsThroughTheWindow()
{
    WindowDb f;
    ImportWindow w(f.context);
    w.openFor(ImportTarget::Contacts, addressBookColumns());
    QVERIFY(w.isVisible());
    QCOMPARE(w.targetMarker(), QStringLiteral("adresar"));
    // The mapping list leaves out the contactid and pico columns and keeps both "telefon" rows in
    // the address book's order.
    QCOMPARE(keys(w), (QStringList{"název zákazníka, firma", "příjmení", "křestní jméno", "telefon", "telefon", "email",
                                   "paušál, tarif", "typ kontaktu"}));
    // Nothing is mapped yet, so the import action starts disabled; choosing a column for firm
    // below enables it.
    QVERIFY(!importAction(w)->isEnabled());

    // The first line holds three fields, the later ones five: three columns to choose from.
    openFile(f, w, f.file("firma;jméno;tel\n\"Novák s.r.o.\";Jan;777;x;y\nBeta;Eva;606;x;y\n"));
    // Preview row 0 holds the generated column names sloupec0, sloupec1 and so on; the file's
    // lines follow from row 1, so row 2 is the second file line with its quotes removed.
    QCOMPARE(preview(w)->columnCount(), 3);
    QCOMPARE(preview(w)->item(0, 2)->text(), QStringLiteral("sloupec2"));
    QCOMPARE(preview(w)->item(2, 0)->text(), QStringLiteral("Novák s.r.o."));
    QCOMPARE(choice(w, "firm")->count(), 4); // the empty choice and sloupec0..2
    QCOMPARE(choice(w, "firm")->findText("sloupec3"), -1);

    choose(w, "firm", "sloupec0");
    QVERIFY(importAction(w)->isEnabled());
    choose(w, "phone3", "sloupec2"); // the second "telefon"
    choose(w, "fee", "sloupec2");
    f.prompter.expectInput(QStringLiteral("2"));
    importAction(w)->trigger();
    QVERIFY(f.prompter.scriptDone());
    QCOMPARE(status(w), f.lexicon.text(114));
    SqlQuery q(f.db);
    q.setSql(QStringLiteral("select firm,phone1,phone3,fee,pico from contacts order by contactid"));
    q.open();
    // First contact: phone1 stays empty because only the second "telefon" was mapped, fee reads
    // "777" as the number 777.0, and the unmapped pico reads as 0.
    QCOMPARE(q.value(0).toString(), QStringLiteral("Novák s.r.o."));
    QCOMPARE(q.value(1).toString(), QString());
    QCOMPARE(q.value(2).toString(), QStringLiteral("777"));
    QCOMPARE(q.value(3).toDouble(), 777.0);
    QCOMPARE(q.value(4).toInt(), 0);
    // Exactly two rows: the one just read and "Beta".
    QVERIFY(q.next());
    QVERIFY(!q.next());

    // Shown again: an empty mapping and "provést import" disabled; the file stays chosen.
    w.close();
    w.openFor(ImportTarget::Contacts, addressBookColumns());
    QCOMPARE(choice(w, "firm")->currentText(), QString());
    QVERIFY(!importAction(w)->isEnabled());
    // The status message of the finished import is cleared as well.
    QCOMPARE(status(w), QString());
}

void TestImportWindow::startLineAnswers_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<bool>("error");
    QTest::addColumn<int>("inserted");
    // Five lines a to e: a word and 0 are refused with an error message, 6 lies past the last line
    // and imports nothing without a message, " 5 " is accepted despite its blanks and imports only
    // the last line, and the invalid QVariant of the cancelled row imports nothing.
    QTest::newRow("not a number") << QVariant(QStringLiteral("druhý")) << true << 0;
    QTest::newRow("zero") << QVariant(QStringLiteral("0")) << true << 0;
    QTest::newRow("beyond the end: nothing, no message") << QVariant(QStringLiteral("6")) << false << 0;
    QTest::newRow("the last line") << QVariant(QStringLiteral(" 5 ")) << false << 1;
    QTest::newRow("cancelled") << QVariant() << false << 0;
}

void TestImportWindow::startLineAnswers()
{
    QFETCH(QVariant, answer);
    QFETCH(bool, error);
    QFETCH(int, inserted);
    WindowDb f;
    ImportWindow w(f.context);
    w.openFor(ImportTarget::Contacts, addressBookColumns());
    openFile(f, w, f.file("a\nb\nc\nd\ne\n"));
    choose(w, "firm", "sloupec0");
    // The answer is queued before the import is triggered; an error row also queues the one
    // message it expects.
    f.prompter.expectInput(answer);
    if (error)
        f.prompter.expectMessage();
    importAction(w)->trigger();
    QVERIFY(f.prompter.scriptDone());
    const auto messages = f.prompter.messages();
    // Any message beyond the expected one would show here as a different count.
    QCOMPARE(messages.size(), error ? 1 : 0);
    if (error) {
        QCOMPARE(messages.at(0).kind, Prompter::Kind::Error);
        QCOMPARE(messages.at(0).text, f.lexicon.text(200));
    }
    QCOMPARE(f.rows(QStringLiteral("contacts")), inserted);
}

void TestImportWindow::fileThatIsNotUtf8()
{
    WindowDb f;
    ImportWindow w(f.context);
    w.openFor(ImportTarget::Contacts, addressBookColumns());
    // The second line holds the byte 0xE1 followed by 'z', which is not a valid UTF-8 sequence.
    f.prompter.expectOpenFile(f.file("firma\nN\xe1zev\n"));
    f.prompter.expectInput(QStringLiteral(";"));
    f.prompter.expectMessage();
    w.findChild<QAction *>(QStringLiteral("otevrita"))->trigger();
    QVERIFY(f.prompter.scriptDone());
    QCOMPARE(f.prompter.messages().size(), 1);
    const auto shown = f.prompter.messages().at(0);
    QCOMPARE(shown.kind, Prompter::Kind::Error);
    QCOMPARE(shown.caption, f.lexicon.text(0));
    // The expected text is built from 2, the line of the invalid byte, and 7, its zero-based
    // offset in the file: "firma\n" takes bytes 0 to 5 and "N" byte 6.
    QVERIFY2(shown.text.startsWith(f.lexicon.text(201).arg(2).arg(7)), qPrintable(shown.text));
    QVERIFY(shown.text.endsWith(u' ' + f.lexicon.text(112)));
    // After the refusal the preview stays empty.
    QCOMPARE(preview(w)->columnCount(), 0);
}

void TestImportWindow::refusedLineIsReportedWhereItStopped()
{
    WindowDb f;
    // The trigger aborts any insert whose firm is "refused", so the third file line fails inside
    // the database.
    f.db.execute(QStringLiteral("create trigger kx_refuse before insert on contacts when new.firm = 'refused' "
                                "begin select raise(abort, 'line refused'); end"));
    ImportWindow w(f.context);
    w.openFor(ImportTarget::Contacts, addressBookColumns());
    openFile(f, w, f.file("a\nb\nrefused\nd\n"));
    choose(w, "firm", "sloupec0");
    f.prompter.expectInput(QStringLiteral("1"));
    f.prompter.expectMessage();
    importAction(w)->trigger();
    QCOMPARE(f.prompter.messages().at(0).kind, Prompter::Kind::Error);
    QVERIFY(f.prompter.messages().at(0).text.contains(QLatin1String("line refused")));
    // The first and second file lines went in before the refusal on the third: the expected status
    // is built from 2 and 3, and the row count shows the first two rows stayed.
    QCOMPARE(status(w), f.lexicon.text(203).arg(2).arg(3));
    QCOMPARE(f.rows(QStringLiteral("contacts")), 2);
}

// A quoted field that never closes: the preview names its line at once, the quoted reading is
// on by itself, and the import refuses with nothing written; read plain, the lines go in.
void TestImportWindow::quoteProblemShownBeforeTheImport()
{
    WindowDb f;
    ImportWindow w(f.context);
    w.openFor(ImportTarget::Contacts, addressBookColumns());
    // The third line opens a quote that no later line closes.
    openFile(f, w, f.file("a;1\nb;2\n\"c;3\nd;4\n"));
    QAction *quoted = w.findChild<QAction *>(QStringLiteral("uvozovkya"));
    QVERIFY(quoted->isChecked());
    // The preview reports the problem before any import, with text 208 filled with 3, the line of
    // the open quote.
    QCOMPARE(status(w), f.lexicon.text(208).arg(3));
    choose(w, "firm", "sloupec0");
    f.prompter.expectInput(QStringLiteral("1"));
    f.prompter.expectMessage();
    importAction(w)->trigger();
    QVERIFY(f.prompter.scriptDone());
    QCOMPARE(f.prompter.messages().last().kind, Prompter::Kind::Error);
    // The import refuses with the same text as the preview's status and writes no row.
    QCOMPARE(f.prompter.messages().last().text, f.lexicon.text(208).arg(3));
    QCOMPARE(f.rows(QStringLiteral("contacts")), 0);

    quoted->trigger();
    QCOMPARE(status(w), QString());
    f.prompter.expectInput(QStringLiteral("1"));
    importAction(w)->trigger();
    QVERIFY(f.prompter.scriptDone());
    QCOMPARE(f.rows(QStringLiteral("contacts")), 4);
}

// Blank lines and values that went in as the empty value are told when the import ends.
void TestImportWindow::whatWentInDifferentlyIsTold()
{
    WindowDb f;
    ImportWindow w(f.context);
    w.openFor(ImportTarget::Contacts, addressBookColumns());
    openFile(f, w, f.file("a;1,5\n\nb;x\n"));
    choose(w, "firm", "sloupec0");
    choose(w, "fee", "sloupec1");
    f.prompter.expectInput(QStringLiteral("1"));
    // One message is queued: the warning that sums up the finished import.
    f.prompter.expectMessage();
    importAction(w)->trigger();
    QVERIFY(f.prompter.scriptDone());
    const auto told = f.prompter.messages().last();
    QCOMPARE(told.kind, Prompter::Kind::Warning);
    QVERIFY2(told.text.contains(f.lexicon.text(202).arg(2)), qPrintable(told.text));
    QVERIFY2(told.text.contains(f.lexicon.text(209).arg(1)), qPrintable(told.text));
    QVERIFY2(told.text.contains(f.lexicon.text(211).arg(1).arg(QStringLiteral("3"))), qPrintable(told.text));
    QCOMPARE(status(w), f.lexicon.text(114));
    // Two contacts, a and b; the blank line adds none.
    QCOMPARE(f.rows(QStringLiteral("contacts")), 2);
}

// The device list exported as CSV and imported again through "import" / "csv": every value
// of the export is quoted, the quoted reading turns on by itself, and the dates survive.
void TestImportWindow::exportedListImportsBackFromTheMainWindow()
{
    TestHome home;
    AppHome appHome(home.folder());
    appHome.prepare();
    ScriptedPrompter prompter;
    FakeShell shell;
    // The whole program runs against the scripted prompter and a fake shell, so every dialog is
    // answered from the script.
    ProgramBlock program(appHome, QStringLiteral("kx"), prompter, shell);
    QCOMPARE(program.start(), ProgramBlock::Started::MainWindow);
    Database &db = program.context().db;
    const QDateTime next = DayScale::wallClock(QDate(2027, 3, 4), QTime(8, 15, 30));
    // The device name holds the separator and double quotes, so the export has to quote it for the
    // round trip to succeed.
    insertDeviceRow(db, {{"devicename", "Pila; \"ostrá\""}, {"serialnumber", "P-1"}, {"nextdate", next}});
    // Refreshes the list so the directly inserted row is shown, and exported, before the import.
    program.deviceList()->refreshCurrentFilter();
    DeviceListModel &list = program.deviceList()->grid()->listModel();
    QCOMPARE(list.rowCount(), 1);

    const QString exported = home.path(QStringLiteral("seznam.csv"));
    prompter.expectSaveFile(exported);
    // The export asks for a save path, answered with seznam.csv in the test home.
    program.mainWindow()->action(QStringLiteral("kxexportcsv"))->trigger();
    QVERIFY(QFile::exists(exported));

    program.mainWindow()->action(QStringLiteral("importcsva"))->trigger();
    ImportWindow &w = *program.importWindow();
    QVERIFY(w.isVisible());
    // Opened from the device list, the window targets marker "kx" instead of "adresar".
    QCOMPARE(w.targetMarker(), QStringLiteral("kx"));
    const QStringList offered = keys(w);
    QVERIFY(offered.contains(program.context().lexicon.text(116)));
    for (int excluded : {115, 150, 151}) // číslo zařízení, aktivní, číslo vlastníka
        QVERIFY(!offered.contains(program.context().lexicon.text(excluded)));

    prompter.expectOpenFile(exported);
    prompter.expectInput(QStringLiteral(";"));
    w.findChild<QAction *>(QStringLiteral("otevrita"))->trigger();
    QVERIFY(w.findChild<QAction *>(QStringLiteral("uvozovkya"))->isChecked());
    // Each field goes to the column titled with its caption in the export's first line.
    QTableWidget *grid = preview(w);
    // Preview row 1 holds the export's first line, its captions; for each mapping caption found
    // there, the field stored in the mapping row's Qt::UserRole data gets that column's generated
    // name from row 0.
    for (int r = 0; r < mappingList(w)->rowCount(); ++r) {
        const QString caption = mappingList(w)->item(r, 0)->text();
        for (int c = 0; c < grid->columnCount(); ++c)
            if (grid->item(1, c) && grid->item(1, c)->text() == caption)
                choose(w, mappingList(w)->item(r, 0)->data(Qt::UserRole).toString(), grid->item(0, c)->text());
    }
    prompter.expectInput(QStringLiteral("2"));
    // The line repeats the device's name and serial number: asked before anything goes in.
    prompter.expectMessage(Prompter::Answer::Yes);
    importAction(w)->trigger();
    QVERIFY(prompter.scriptDone());
    // The duplicate question was answered Yes, and the message shown last is text 205 filled with
    // 1.
    QCOMPARE(prompter.messages().last().text, program.context().lexicon.text(205).arg(1));
    QCOMPARE(status(w), program.context().lexicon.text(114));

    // The list shows the new device at once.
    QCOMPARE(list.rowCount(), 2);
    SqlQuery q(db);
    q.setSql(QStringLiteral("select devicename,serialnumber,nextdate,active from devices order by devicenumber"));
    q.open();
    // Ordered by devicenumber, the first row is the device inserted before the export; its name
    // with separator and quotes, serial number, next date to the second and active flag are read
    // back here.
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Pila; \"ostrá\""));
    QCOMPARE(q.value(1).toString(), QStringLiteral("P-1"));
    QCOMPARE(q.value(2).toDateTime(), next);
    QCOMPARE(q.value(3).toBool(), true);
}

// A column hidden in the device list is offered where it stands in the list's own order, not
// after all the shown ones.
void TestImportWindow::hiddenColumnsOfferedInTheirPlace()
{
    TestHome home;
    AppHome appHome(home.folder());
    appHome.prepare();
    ScriptedPrompter prompter;
    FakeShell shell;
    ProgramBlock program(appHome, QStringLiteral("kx"), prompter, shell);
    QCOMPARE(program.start(), ProgramBlock::Started::MainWindow);
    insertDeviceRow(program.context().db, {{"devicename", "Pila"}});
    program.deviceList()->refreshCurrentFilter();
    DeviceListModel &list = program.deviceList()->grid()->listModel();
    QHeaderView *header = program.deviceList()->grid()->horizontalHeader();
    int hidden = -1;
    // Starts at logical index 1 so a column before it exists to compare against; the loop stops at
    // the first field named serialnumber, compared without case.
    for (int logical = 1; logical < header->count() && hidden < 0; ++logical)
        if (list.fieldName(logical).compare(QLatin1String("serialnumber"), Qt::CaseInsensitive) == 0)
            hidden = logical;
    QVERIFY(hidden > 0);
    // Captions of the column before it and of the column itself, taken in logical order.
    const QString before = list.headerData(hidden - 1, Qt::Horizontal, Qt::DisplayRole).toString();
    const QString caption = list.headerData(hidden, Qt::Horizontal, Qt::DisplayRole).toString();
    header->moveSection(header->visualIndex(hidden), header->count() - 1); // where the grid keeps hidden ones
    // The column now sits last on screen and is hidden, so only the logical order keeps it right
    // after the caption before it.
    header->setSectionHidden(hidden, true);

    program.mainWindow()->action(QStringLiteral("importcsva"))->trigger();
    ImportWindow &w = *program.importWindow();
    const QStringList offered = keys(w);
    QVERIFY2(offered.indexOf(caption) >= 0, qPrintable(offered.join(u',')));
    // The import offers it directly after that column's caption, following the list's logical
    // order.
    QCOMPARE(offered.indexOf(caption), offered.indexOf(before) + 1);
}

QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
