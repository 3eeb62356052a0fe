/*
 * Drives the device card window through its named controls and checks what it shows, what it
 * stores and what it asks. Each test builds a Card, which pairs a CardFixture (database, settings,
 * scripted prompter, shell, languages) with a DeviceCardWindow whose clock is fixed. Values go in
 * through the fixture's addDevice, the card is opened with openDevice, edited through the
 * controls, and closed with the save button. Stored columns are then read back through the
 * fixture. Each prompter answer has to be queued before the action that shows the box, because the
 * prompter replies from its script in order. Data-driven tests run once per engine row.
 */
#include "base/ui/captionset.h"
#include "devices/devicecard.h"
#include "devices/deviceoperations.h"
#include "devices/devicestore.h"
#include "devices/ui/datepicker.h"
#include "devices/ui/devicecardwindow.h"
#include "support/localzone.h"
#include "tst_devicecardfixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

namespace {
// Every card's "now": 1 March 2026 10:11:12. Picking today takes this time (pickingDays), and the
// status line counts days from it: a next service on 2026-03-13 10:11:12 gives 12 days, one on
// 2026-02-20 gives -9.
const QDateTime fixedNow = QDateTime(QDate(2026, 3, 1), QTime(10, 11, 12));

// One card on one engine's database, its clock fixed.
struct Card
{
    // The members are built in the order they are declared, so f exists before window is given
    // f.ctx. Swapping the two member declarations would hand the window a context that has not
    // been constructed yet.
    explicit Card(const QString &engine = QStringLiteral("sqlite")) : f(engine), window(f.ctx)
    {
        // With a fixed clock, new-device defaults, "set to today" and the status line's day count
        // do not depend on when the test runs.
        window.setClock([] { return fixedNow; });
    }
    // Looks a control up by its object name anywhere under the window. The warning names a control
    // that is missing before the null result reaches the caller, which then dereferences it.
    template <typename T = QWidget>
    T *get(const char *name) const
    {
        T *w = window.findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qWarning("no control %s", name);
        return w;
    }
    // Clicks the real button, so the save goes through the same path as a user's: required-field
    // check, save, then close on success.
    void closeWithSaveButton() { get<QAbstractButton>("ulozitzarizenib")->click(); }

    CardFixture f;
    DeviceCardWindow window;
};

// Sets the text or value that a user would type. Editable combo boxes get edit text rather than a
// chosen item. Spin boxes parse the string, so an empty string becomes 0. Widgets of any other
// type, such as check boxes, are left unchanged without notice.
void setControl(QWidget *w, const QString &value)
{
    if (auto *c = qobject_cast<QComboBox *>(w))
        c->setEditText(value);
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(value);
    else if (auto *s = qobject_cast<QSpinBox *>(w))
        s->setValue(value.toInt());
    else if (auto *d = qobject_cast<QDoubleSpinBox *>(w))
        d->setValue(value.toDouble());
    else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        m->setPlainText(value);
}

// A date picker or an editable combo box passes the focus to an inner editor, so the focus counts
// as inside the control when the control is that widget's ancestor. A null focus gives false.
bool holdsFocus(QWidget *control, QWidget *focus)
{
    return focus && (focus == control || control->isAncestorOf(focus));
}
} // namespace

class TestDeviceCard : public QObject
{
    Q_OBJECT
private slots:
    // The Czech default locale gives the dd.MM.yyyy display texts and the Czech captions that the
    // tests compare against. The database server is started once here for every postgresql row.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        QString error;
        QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
    }

    void windowAndControls()
    {
        Card c;
        DeviceCardWindow &w = c.window;
        // The object name and the captions below are the ones the settings keys and the other
        // tests use to reach controls.
        QCOMPARE(w.objectName(), QStringLiteral("Tdevicef"));
        QCOMPARE(w.windowTitle(), QStringLiteral("karta zařízení"));
        // Only the system menu is kept: no minimise or maximise buttons.
        QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(w.windowFlags() & Qt::WindowSystemMenuHint);
        auto *tabs = c.get<QTabWidget>("pagecontrol");
        QCOMPARE(CaptionSet::plain(tabs->tabText(0)), QStringLiteral("základní údaje"));
        QCOMPARE(CaptionSet::plain(tabs->tabText(1)), QStringLiteral("další údaje"));
        // Before any device is opened, the number label shows "none".
        QCOMPARE(c.get<QLabel>("devicenumberl")->text(), QStringLiteral("none"));

        // Every input is named by its caption for screen readers.
        const std::pair<const char *, const char *> inputs[] = {
            {"evidencedatedtp", "v evidenci od"}, {"nextdatedtp", "příští servis"},
            {"surveydatedtp", "datum inspekce"},  {"revisiondatedtp", "datum revize"},
            {"devicenamecb", "název zařízení"},   {"ownerle", "vlastník"},
            {"workroomcb", "pracoviště/místo instalace"},
            {"externallinkle", "odkaz na externí soubor nebo stránku"},
            {"intervaldayjvspine", "servisní interval [dny]"}, {"tariffjvspine", "paušál na zařízení"},
            {"activechb", "aktivní zařízení"},    {"notem", "poznámka"},
            {"vlastnikzb", "vybrat z adresáře"},  {"vlastnikzbsb", "zrušit přiřazení adresy"},
            {"ulozitzarizenib", "uložit a zavřít"},
        };
        // Each pair gives a control's object name and the accessible name it must carry, which is
        // its caption.
        for (const auto &[name, caption] : inputs)
            QCOMPARE(c.get(name)->accessibleName(), QString::fromUtf8(caption));
        // The picker's inner editor carries the caption too, because the focus and the screen
        // reader land on the editor.
        QCOMPARE(c.get<DatePicker>("surveydatedtp")->editor()->accessibleName(), QStringLiteral("datum inspekce"));
        // The calendar button is named after its field; an editable combo box's own edit, which
        // takes the focus, carries the caption too.
        QCOMPARE(c.get<DatePicker>("nextdatedtp")->calendarButton()->accessibleName(),
                 QStringLiteral("příští servis: kalendář (F4)"));
        // For these editable combo boxes, the line edit that takes the focus must repeat its box's
        // accessible name.
        for (const char *name : {"devicenamecb", "operatormcb", "techniciancb"})
            QCOMPARE(c.get<QComboBox>(name)->lineEdit()->accessibleName(), c.get(name)->accessibleName());
        QCOMPARE(c.get("surveydatedtp")->toolTip(), QStringLiteral("pravé tl. myši - možnosti"));
        QCOMPARE(c.get("externallinkle")->toolTip(), QStringLiteral("dvojklikem otevřete odkaz, pravé tl. výběr"));
        // Buttons of later parts are there but disabled.
        for (const char *name : {"kartazarizenib", "servisniknizkab", "vlastnikzb"})
            QVERIFY2(!c.get(name)->isEnabled(), name);
        // The button that removes the owner link stays enabled, while the button that picks an
        // owner from the address book does not.
        QVERIFY(c.get("vlastnikzbsb")->isEnabled());
        QVERIFY(c.get("kxbar"));
        QVERIFY(c.get("zarizenisb"));
        // isVisibleTo the window works before the window is shown, so this checks that the control
        // is hidden and not just that the window is off screen.
        QVERIFY(!c.get("elogre")->isVisibleTo(&w));
        QStringList items;
        // Each entry is written as objectName=plain caption, so both the action names and their
        // order in the date menu are checked.
        for (QAction *a : w.dateMenu()->actions())
            items << a->objectName() + u'=' + CaptionSet::plain(a->text());
        QCOMPARE(items, (QStringList{"vymazat1=vymazat", "nastavitaktuln1=nastavit aktuální", "zzadatrucne=zadat ručně"}));
        items.clear();
        for (QAction *a : w.externalLinkMenu()->actions())
            items << CaptionSet::plain(a->text());
        QCOMPARE(items, (QStringList{"vybrat soubor", "vybrat složku"}));
    }

    void englishCaptions()
    {
        Card c;
        // The language switch happens on a window that already exists, so the captions below prove
        // that the card relabels itself while it is open.
        QVERIFY(c.f.languages.setCurrent(QStringLiteral("en")));
        QCOMPARE(c.window.windowTitle(), QStringLiteral("device card"));
        QCOMPARE(c.get("ownerle")->accessibleName(), QStringLiteral("owner"));
        QCOMPARE(c.get("surveydatedtp")->accessibleName(), QStringLiteral("inspection date"));
        QCOMPARE(c.get("vlastnikzbsb")->toolTip(), QStringLiteral("remove the address link"));
        QCOMPARE(CaptionSet::plain(c.window.dateMenu()->actions().first()->text()), QStringLiteral("clear"));
        QCOMPARE(c.get<DatePicker>("surveydatedtp")->calendarButton()->accessibleName(),
                 QStringLiteral("inspection date: calendar (F4)"));
        QCOMPARE(c.get<QComboBox>("categorycb")->lineEdit()->accessibleName(), QStringLiteral("category"));
        // A typed date that cannot be read is reported in the language in use.
        c.window.setDateMenuTarget(DeviceRecord::Revision);
        // Two boxes are scripted in order: the input box answered with "abc", then the error
        // message about it.
        c.f.engine.prompter.expectInput(QStringLiteral("abc"));
        c.f.engine.prompter.expectMessage();
        c.window.enterDateByHand();
        // The message starts with the lexicon's entry 104 and then gives the format error in
        // English, the language now in use.
        QCOMPARE(c.f.engine.prompter.shown().last().text,
                 c.f.engine.lexicon.text(104) + QStringLiteral(" \"abc\" is not a valid date and time."));
    }

    // Stored dates as the card shows and saves them, and a full round trip through the card.
    void loadAndSaveDates_data()
    {
        // One row per engine, from the fixture's engine column.
        EngineFixture::addEngineColumn();
        EngineFixture::addEngineRows();
    }
    void loadAndSaveDates()
    {
        QFETCH(QString, engine);
        Card c(engine);
        // The row mixes edge cases: an evidence date on the placeholder day but with a time, a
        // NULL survey date, trailing spaces in the name, a CRLF note, a padded link, ownerid 0 and
        // an owner too long for its field.
        const qint64 n = c.f.addDevice({
            {QStringLiteral("evidencedate"), at(1899, 12, 31, 14, 0)},
            {QStringLiteral("saledate"), at(2024, 5, 6, 10, 30)},
            {QStringLiteral("surveydate"), QVariant()},
            {QStringLiteral("revisiondate"), at(2025, 7, 8, 9, 10, 11)},
            {QStringLiteral("devicename"), QStringLiteral("Vrtačka  ")},
            {QStringLiteral("ownerid"), 0},
            {QStringLiteral("price"), 12.345},
            {QStringLiteral("tariff"), -5.5},
            {QStringLiteral("intervaldays"), 30},
            {QStringLiteral("note"), QStringLiteral("řádek 1\r\nřádek 2")},
            {QStringLiteral("internallog"), QStringLiteral("vytvořil: 01.01.2026 tester")},
            {QStringLiteral("externallink"), QStringLiteral("  https://example.org  ")},
            {QStringLiteral("owner"), QStringLiteral("Společnost s velmi dlouhým názvem, která se do pole nevejde celá, s.r.o.")},
        });
        // The first-tab pickers keep their own time of day.
        c.window.picker(DeviceRecord::Evidence)->setValue(at(2020, 1, 1, 8, 15));
        // The pickers are given times before opening. After loading, the evidence picker shows the
        // stored day 1899-12-31 with 08:15, and sale shows 2024-05-06 with 07:00: the stored day
        // with the picker's own time.
        c.window.picker(DeviceRecord::Sale)->setValue(at(2020, 1, 1, 7, 0));
        // The second argument comes back as shapeColour.
        QVERIFY(c.window.openDevice(n, 255));
        QVERIFY(c.window.isVisible());
        QVERIFY(c.window.isModal());
        QCOMPARE(c.window.shapeColour(), 255u);
        QVERIFY(!c.window.showsAttachments());

        DatePicker *evidence = c.window.picker(DeviceRecord::Evidence);
        // The placeholder day displays as empty even though the picker still holds a time of day.
        QCOMPARE(evidence->value(), at(1899, 12, 31, 8, 15));
        QVERIFY(evidence->displayText().isEmpty());
        // A screen reader finds the empty date empty, under its field's name.
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(evidence->editor());
        // The accessible value of the empty editor is an empty string, not the hidden placeholder.
        QCOMPARE(read->text(QAccessible::Value), QString());
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("v evidenci od"));
        QCOMPARE(c.window.picker(DeviceRecord::Sale)->value(), at(2024, 5, 6, 7, 0));
        QCOMPARE(c.window.picker(DeviceRecord::Sale)->displayText(), QStringLiteral("06.05.2024"));
        DatePicker *survey = c.window.picker(DeviceRecord::Survey);
        // A NULL survey date loads as the full placeholder value.
        QCOMPARE(survey->value(), DayScale::placeholder());
        QVERIFY(survey->displayText().isEmpty());
        // ".." on the link button means no address-book link (ownerid 0). A linked owner shows its
        // id instead, as in ownerLinkRemoval.
        QCOMPARE(c.get<QAbstractButton>("vlastnikzb")->text(), QStringLiteral(".."));
        // The cursor sits at 0, so a text wider than the field shows its beginning.
        QCOMPARE(c.get<QLineEdit>("ownerle")->cursorPosition(), 0); // a long owner shows from its start
        QCOMPARE(c.get<QDoubleSpinBox>("pricejvspine")->value(), 12.345);

        // An empty picker still opens its calendar, and a day chosen there shows again.
        survey->showCalendar();
        // showCalendar opens the calendar even when the value is the placeholder.
        QVERIFY(survey->calendar()->isVisible());
        // It opens at the current month, not at the no-date value's December 1899.
        QCOMPARE(survey->calendar()->yearShown(), QDate::currentDate().year());
        // The calendar starts at the real current month, not the fixed card clock and not December
        // 1899.
        QCOMPARE(survey->calendar()->monthShown(), QDate::currentDate().month());
        // Emitting the calendar's clicked signal stands in for a mouse click on that day.
        survey->calendar()->clicked(QDate(2026, 2, 3));
        QCOMPARE(survey->displayText(), QStringLiteral("03.02.2026"));
        c.window.setDateMenuTarget(DeviceRecord::Survey);
        // clearDate acts on the date menu's target, the survey picker, and turns the picked day
        // back into the placeholder.
        c.window.clearDate(); // back to empty: saved as 1899-12-31 00:00

        // A day the person sets on the first tab is saved as its day only.
        c.window.picker(DeviceRecord::Warranty)->setValue(at(2027, 1, 2, 15, 16, 17));

        // Before this save, warranty was set to 2027-01-02 15:16:17. As a first-tab date it is
        // stored as its day alone, 2027-01-02 00:00, as the check below shows.
        c.closeWithSaveButton();
        QVERIFY(!c.window.isVisible());
        // Dates nobody changed stay as stored, their time of day included.
        QCOMPARE(c.f.column(n, QStringLiteral("evidencedate")).toDateTime(), at(1899, 12, 31, 14, 0));
        // Evidence is stored as 14:00 even though its picker showed 08:15. An unchanged date is
        // written back as it was stored, not as the picker holds it.
        QCOMPARE(c.f.column(n, QStringLiteral("saledate")).toDateTime(), at(2024, 5, 6, 10, 30));
        QCOMPARE(c.f.column(n, QStringLiteral("warrantydate")).toDateTime(), at(2027, 1, 2));
        QCOMPARE(c.f.column(n, QStringLiteral("surveydate")).toDateTime(), at(1899, 12, 31));
        QCOMPARE(c.f.column(n, QStringLiteral("revisiondate")).toDateTime(), at(2025, 7, 8, 9, 10, 11));
        // The name keeps its trailing spaces, while the link below is stored trimmed and the
        // note's CRLF is stored as LF.
        QCOMPARE(c.f.column(n, QStringLiteral("devicename")).toString(), QStringLiteral("Vrtačka  "));
        QCOMPARE(c.f.column(n, QStringLiteral("externallink")).toString(), QStringLiteral("https://example.org"));
        QCOMPARE(c.f.column(n, QStringLiteral("ownerid")).toInt(), 0);
        QCOMPARE(c.f.column(n, QStringLiteral("price")).toDouble(), 12.345);
        QCOMPARE(c.f.column(n, QStringLiteral("tariff")).toDouble(), -5.5);
        QCOMPARE(c.f.column(n, QStringLiteral("note")).toString(), QStringLiteral("řádek 1\nřádek 2"));

        // What was saved opens and saves again unchanged, apart from the log.
        QVERIFY(c.window.openDevice(n, 255));
        // A second round trip: what the first save wrote must load and save again with no change
        // except the log.
        DeviceRecord first = c.window.record();
        c.closeWithSaveButton();
        QVERIFY(c.window.openDevice(n, 255));
        DeviceRecord second = c.window.record();
        // Each opening that ends in a save adds one "upravil:" line. Two saves give 2.
        QCOMPARE(second.internallog.count(QStringLiteral("upravil:")), 2);
        // The log is cleared on both copies because it is the one field expected to differ.
        first.internallog.clear();
        second.internallog.clear();
        QCOMPARE(second.number, first.number);
        QCOMPARE(second.dates, first.dates);
        QCOMPARE(second.devicename, first.devicename);
        QCOMPARE(second.note, first.note);
        QCOMPARE(second.price, first.price);
        QCOMPARE(second.tariff, first.tariff);
        QCOMPARE(second.intervaldays, first.intervaldays);
        QCOMPARE(second.externallink, first.externallink);
        QCOMPARE(second.active, first.active);
    }

    // Days and times the desktop's zone skips are the user's dates like any other: Chile skips
    // midnight of 6 September 2026, Central Europe 02:30 of 29 March 2026.
    void datesTheZoneSkips_data()
    {
        EngineFixture::addEngineColumn();
        EngineFixture::addEngineRows();
    }
    void datesTheZoneSkips()
    {
        QFETCH(QString, engine);
        // Comparing the storage text shows the exact hour, so a zone shifting the value by an hour
        // would fail here even where a QDateTime compare might not.
        const auto stored = [](Card &c, qint64 n, const char *column) {
            return DayScale::toStorageText(c.f.column(n, QString::fromLatin1(column)).toDateTime());
        };
        {
            // The process time zone is Santiago for this block only, which gives the skipped
            // midnight named in the test's comment.
            const LocalZone zone("America/Santiago");
            Card c(engine);
            const qint64 n = c.f.addDevice();
            QVERIFY(c.window.openDevice(n, 0));
            DatePicker *next = c.window.picker(DeviceRecord::Next);
            next->showCalendar();
            next->calendar()->clicked(QDate(2026, 9, 6));
            QCOMPARE(next->displayText(), QStringLiteral("06.09.2026"));
            c.closeWithSaveButton();
            // The skipped midnight is still stored as 2026-09-06 00:00:00.000, not moved to 01:00.
            QCOMPARE(stored(c, n, "nextdate"), QStringLiteral("2026-09-06 00:00:00.000"));
            SqlQuery listed(c.f.engine.db);
            // The stored value must also count as a real date in a listing query that compares
            // nextdate with defaultdate. One row is expected.
            listed.setSql(QStringLiteral("select devicenumber from devices where active=1 and nextdate>defaultdate"));
            listed.open();
            QCOMPARE(listed.recordCount(), 1);
        }
        {
            const LocalZone zone("Europe/Prague");
            Card c(engine);
            // wallClock builds 02:30 on the day that Prague's clocks skip that hour, and this
            // value is stored as it is.
            const QDateTime skipped = DayScale::wallClock(QDate(2026, 3, 29), QTime(2, 30));
            const qint64 n = c.f.addDevice({{QStringLiteral("evidencedate"), skipped}, {QStringLiteral("surveydate"), skipped}});
            QVERIFY(c.window.openDevice(n, 0));
            // Both tabs display the day even though the stored time does not exist in the zone.
            QCOMPARE(c.window.picker(DeviceRecord::Evidence)->displayText(), QStringLiteral("29.03.2026"));
            QCOMPARE(c.window.picker(DeviceRecord::Survey)->displayText(), QStringLiteral("29.03.2026"));
            c.closeWithSaveButton();
            // Both come back as stored: nobody changed them.
            QCOMPARE(stored(c, n, "evidencedate"), QStringLiteral("2026-03-29 02:30:00.000"));
            // Unchanged dates come back to storage byte for byte, non-existent 02:30 included.
            QCOMPARE(stored(c, n, "surveydate"), QStringLiteral("2026-03-29 02:30:00.000"));
            // Picked again, the first tab keeps the day, the second the whole value.
            QVERIFY(c.window.openDevice(n, 0));
            // One day later, evidence is stored as 2026-03-30 00:00 because first-tab pickers keep
            // the day only, and survey as 2026-03-30 02:30 because it keeps the whole value.
            c.window.picker(DeviceRecord::Evidence)->setValue(skipped.addDays(1));
            c.window.picker(DeviceRecord::Survey)->setValue(skipped.addDays(1));
            c.closeWithSaveButton();
            QCOMPARE(stored(c, n, "evidencedate"), QStringLiteral("2026-03-30 00:00:00.000"));
            QCOMPARE(stored(c, n, "surveydate"), QStringLiteral("2026-03-30 02:30:00.000"));
        }
    }

    // A NULL inspection date shows as the full placeholder; saved unchanged it stays NULL, and
    // once the person sets it, it is saved whole.
    void nullInspectionSavesFullPlaceholder()
    {
        // Both dates start as NULL. Only revision is then set, so survey tests the unchanged case.
        Card c;
        const qint64 n = c.f.addDevice({{QStringLiteral("surveydate"), QVariant()}, {QStringLiteral("revisiondate"), QVariant()}});
        QVERIFY(c.window.openDevice(n, 0));
        QCOMPARE(c.window.picker(DeviceRecord::Survey)->value(), DayScale::placeholder());
        c.window.picker(DeviceRecord::Revision)->setValue(at(2026, 4, 5, 6, 7, 8));
        c.closeWithSaveButton();
        // A NULL date left untouched is written back as NULL, not as the placeholder it displayed.
        QVERIFY(c.f.column(n, QStringLiteral("surveydate")).isNull());
        QCOMPARE(c.f.column(n, QStringLiteral("revisiondate")).toDateTime(), at(2026, 4, 5, 6, 7, 8));
    }

    // Opening a device and saving it without a change changes no stored value but the log,
    // whatever the card would round or normalise.
    void savingUnchangedKeepsTheRow_data()
    {
        EngineFixture::addEngineColumn();
        QTest::addColumn<QVariantMap>("stored");
        for (const char *engine : {"sqlite", "postgresql"}) {
            QTest::addRow("%s, amounts with many decimals", engine)
                << engine << QVariantMap{{"price", 12.3456}, {"tariff", 0.1 + 0.2}};
            QTest::addRow("%s, dates with seconds", engine)
                << engine
                << QVariantMap{{"evidencedate", at(2024, 5, 6, 10, 30, 45, 123)},
                               {"nextdate", at(2026, 1, 2, 3, 4, 5)},
                               {"surveydate", at(2025, 7, 8, 9, 10, 11, 12)}};
            // Every date column is NULL, and each must stay NULL rather than become the
            // placeholder.
            QTest::addRow("%s, NULL dates", engine)
                << engine
                << QVariantMap{{"evidencedate", QVariant()}, {"saledate", QVariant()}, {"setupdate", QVariant()},
                               {"warrantydate", QVariant()}, {"decommission", QVariant()}, {"nextdate", QVariant()},
                               {"surveydate", QVariant()}, {"revisiondate", QVariant()}};
        }
    }
    void savingUnchangedKeepsTheRow()
    {
        QFETCH(QString, engine);
        QFETCH(QVariantMap, stored);
        Card c(engine);
        const qint64 n = c.f.addDevice(stored);
        // (The card writes the texts it shows as texts; a NULL text is another matter.)
        c.f.engine.db.execute(QStringLiteral("update devices set devicename='',devicetype='',invnumber='',"
                                             "serialnumber='',owner='',operatorm='',technician='',location='',"
                                             "workroom='',accessory='',category='',internalnote='',note='',"
                                             "externallink='' where devicenumber=%1").arg(n));
        // Snapshots the whole row as name=type:value for each column except internallog, which
        // every save appends to. The type name is included so that a change in the stored type
        // also counts as a change. NULL is spelled out so it cannot be confused with an empty
        // text.
        const auto row = [&] {
            QSqlQuery q(c.f.engine.db.connection());
            q.exec(QStringLiteral("select * from devices where devicenumber=%1").arg(n));
            QStringList values;
            if (q.next())
                for (int i = 0; i < q.record().count(); ++i)
                    if (q.record().fieldName(i) != QLatin1String("internallog"))
                        values << q.record().fieldName(i) + u'=' + QString::fromLatin1(q.value(i).typeName()) + u':'
                                      + (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            return values;
        };
        const QStringList before = row();
        QVERIFY(c.window.openDevice(n, 0));
        c.closeWithSaveButton();
        QVERIFY(!c.window.isVisible());
        // The snapshot after an unchanged save must equal the one from before the card was opened.
        QCOMPARE(row(), before);
        QVERIFY(c.f.column(n, QStringLiteral("internallog")).toString().contains(QStringLiteral("upravil:")));
    }

    void pickingDays()
    {
        Card c;
        const qint64 n = c.f.addDevice({{QStringLiteral("surveydate"), at(2025, 1, 1, 7, 0)}});
        QVERIFY(c.window.openDevice(n, 0));
        DatePicker *survey = c.window.picker(DeviceRecord::Survey);
        // Picking another day keeps the stored 07:00.
        survey->pickDay(QDate(2025, 6, 1));
        QCOMPARE(survey->value(), at(2025, 6, 1, 7, 0)); // another day keeps the time
        // Picking today takes the clock's time, 10:11:12, rather than keeping 07:00.
        survey->pickDay(fixedNow.date());
        QCOMPARE(survey->value(), fixedNow); // today takes the current time
        // Picking 1899-12-31 is picking "no date", so the display empties.
        survey->pickDay(QDate(1899, 12, 31));
        QVERIFY(survey->displayText().isEmpty());
        survey->pickDay(fixedNow.date());
        c.closeWithSaveButton();
        QCOMPARE(c.f.column(n, QStringLiteral("surveydate")).toDateTime(), fixedNow);

        QVERIFY(c.window.openDevice(n, 0));
        // setToToday acts on the date menu's target and shows the fixed clock's day, 01.03.2026.
        c.window.setDateMenuTarget(DeviceRecord::Warranty);
        c.window.setToToday();
        QCOMPARE(c.window.picker(DeviceRecord::Warranty)->displayText(), QStringLiteral("01.03.2026"));
    }

    void typedDateThatCannotBeRead()
    {
        Card c;
        DatePicker *picker = c.window.picker(DeviceRecord::Revision);
        picker->setValue(at(2025, 4, 5, 6, 7, 8));
        picker->editor()->setFocus();
        picker->editor()->selectAll();
        // The typed text replaces the selection, so the editor holds only "32.13.x".
        QTest::keyClicks(picker->editor(), QStringLiteral("32.13.x"));
        // The error box is expected before Return is pressed, since Return is what triggers the
        // parse.
        c.f.engine.prompter.expectMessage();
        QTest::keyClick(picker->editor(), Qt::Key_Return);
        // A text that cannot be parsed leaves the previous value, time included.
        QCOMPARE(picker->value(), at(2025, 4, 5, 6, 7, 8));
        // Exactly one message is shown, so the failed parse reports its error once.
        QCOMPARE(c.f.engine.prompter.messages().size(), 1);
        QCOMPARE(c.f.engine.prompter.messages().first().kind, Prompter::Kind::Error);
        QCOMPARE(c.f.engine.prompter.messages().first().text, QStringLiteral("\"32.13.x\" není platné datum a čas."));
    }

    void manualEntry_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<bool>("error");
        const QDateTime before = at(2025, 4, 5, 6, 7, 8);
        // Blank input clears the date to the placeholder.
        QTest::newRow("blank") << "  " << DayScale::placeholder() << false;
        // The placeholder day typed alone keeps the previous time, 06:07:08, as any day typed
        // without a time does.
        QTest::newRow("placeholder day") << "31.12.1899" << at(1899, 12, 31, 6, 7, 8) << false;
        // The placeholder day with any time collapses to the exact placeholder, so the 9:17:23 is
        // dropped.
        QTest::newRow("full placeholder") << "31.12.1899 9:17:23" << DayScale::placeholder() << false;
        // A day without leading zeros is accepted, and with no time given it is stored at
        // midnight.
        QTest::newRow("short day") << "1.2.2024" << at(2024, 2, 1) << false;
        QTest::newRow("with time") << "01.02.2024 13:14:15" << at(2024, 2, 1, 13, 14, 15) << false;
        // The value stays at before, and an error follows.
        QTest::newRow("unreadable") << "abc" << before << true;
    }
    void manualEntry()
    {
        QFETCH(QString, entered);
        QFETCH(QDateTime, expected);
        QFETCH(bool, error);
        Card c;
        c.window.picker(DeviceRecord::Revision)->setValue(at(2025, 4, 5, 6, 7, 8));
        c.window.setDateMenuTarget(DeviceRecord::Revision);
        // The input box is answered with the row's text. The error box is queued next only for the
        // failing row.
        c.f.engine.prompter.expectInput(entered);
        if (error)
            c.f.engine.prompter.expectMessage();
        c.window.enterDateByHand();
        QCOMPARE(c.window.picker(DeviceRecord::Revision)->value(), expected);
        const auto shown = c.f.engine.prompter.shown();
        // The first box shown is the input prompt itself, with this caption and text.
        QCOMPARE(shown.first().caption, QStringLiteral("Změnit datum na:"));
        QCOMPARE(shown.first().text, QStringLiteral("otázka"));
        if (error) {
            QCOMPARE(shown.last().kind, Prompter::Kind::Error);
            QCOMPARE(shown.last().caption, QStringLiteral("chyba"));
            QVERIFY(shown.last().text.startsWith(QStringLiteral("Chybný formát data. ")));
        }
    }

    void requiredFields_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("passes");
        // For numeric fields, 0 counts as unfilled while a negative value such as -5 counts as
        // filled.
        QTest::newRow("tariff -5 passes") << "tariffjvspine" << "-5" << true << true;
        QTest::newRow("tariff 0 fails") << "tariffjvspine" << "0" << true << false;
        QTest::newRow("price 0 fails") << "pricejvspine" << "0" << true << false;
        QTest::newRow("price 1 passes") << "pricejvspine" << "1" << true << true;
        QTest::newRow("interval 0 fails") << "intervaldayjvspine" << "0" << true << false;
        QTest::newRow("blank name fails") << "devicenamecb" << "   " << true << false;
        // The device is created with ownerid 7. Owner text alone passes, but an empty text fails
        // even though the link is set.
        QTest::newRow("owner text without link passes") << "ownerle" << "Novák" << true << true;
        QTest::newRow("link without owner text fails") << "ownerle" << "" << true << false;
        // With its visibility key off, a required field is not checked.
        QTest::newRow("invisible is not required") << "locationcb" << "" << false << true;
        // The workroom box stays on screen with its visibility key off, as visibilityAndColours
        // shows, yet it is still not required.
        QTest::newRow("always shown but unchecked") << "workroomcb" << "" << false << true;
        QTest::newRow("note") << "notem" << "" << true << false;
    }
    void requiredFields()
    {
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(bool, visible);
        QFETCH(bool, passes);
        Card c;
        // Finds the settings keys for the row's control in the card's rule table: its required
        // flag is switched on and its visibility is set as the row says.
        for (const auto &rule : DeviceCard::requiredRules()) {
            if (control == QLatin1String(rule.control)) {
                c.f.settings.setBool(QStringLiteral("viditelnost"), QString::fromLatin1(rule.required), true);
                c.f.settings.setBool(QStringLiteral("viditelnost"), QString::fromLatin1(rule.visible), visible);
            }
        }
        const qint64 n = c.f.addDevice({{QStringLiteral("ownerid"), 7}});
        QVERIFY(c.window.openDevice(n, 0));
        // The focus is parked on the window first, so a focus found later on the control was moved
        // there by the failed check.
        c.window.setFocus();
        setControl(c.get(qPrintable(control)), value);
        if (!passes)
            c.f.engine.prompter.expectMessage();
        c.closeWithSaveButton();
        // The card closes only when the check passes. A failing check keeps it open.
        QCOMPARE(!c.window.isVisible(), passes);
        if (!passes) {
            const auto warning = c.f.engine.prompter.shown().last();
            QCOMPARE(warning.kind, Prompter::Kind::Warning);
            QCOMPARE(warning.caption, QStringLiteral("varování"));
            QCOMPARE(warning.text, QStringLiteral("je třeba vyplnit povinné pole"));
            // After the warning, the focus is on the first empty required control, or inside it.
            QVERIFY(holdsFocus(c.get(qPrintable(control)), c.window.focusWidget()));
        }
    }

    void requiredFieldsInOrder()
    {
        Card c;
        for (const char *key : {"paccessorychb", "accessorychb", "pdevicetypechb", "pexternallinkchb", "externallinkchb"})
            c.f.settings.setBool(QStringLiteral("viditelnost"), QString::fromLatin1(key), true);
        // A fresh device leaves every required text empty, so each call below fails on the next
        // control in the card's own order.
        QVERIFY(c.window.openDevice(c.f.addDevice(), 0));
        QVERIFY(!c.window.requiredFieldsFilled());
        // The external link is checked first, although its keys were set last. The order comes
        // from the card, not from the settings.
        QVERIFY(holdsFocus(c.get("externallinkle"), c.window.focusWidget()));
        setControl(c.get("externallinkle"), QStringLiteral("x"));
        QVERIFY(!c.window.requiredFieldsFilled());
        QVERIFY(holdsFocus(c.get("devicetypecb"), c.window.focusWidget()));
        setControl(c.get("devicetypecb"), QStringLiteral("x"));
        QVERIFY(!c.window.requiredFieldsFilled());
        QVERIFY(holdsFocus(c.get("accessoryle"), c.window.focusWidget()));
    }

    // A new device through the operations and the card: the creation line, one edit line per
    // opening (a second save replaces the first one's), and the list asked to re-read itself.
    void newDeviceAndLog_data()
    {
        EngineFixture::addEngineColumn();
        EngineFixture::addEngineRows();
    }
    void newDeviceAndLog()
    {
        QFETCH(QString, engine);
        Card c(engine);
        DeviceOperations ops(c.f.ctx);
        // The operations have their own clock. The creation line carries 27.02.2026 8:00:00.
        ops.setClock([] { return at(2026, 2, 27, 8, 0, 0); });
        const auto created = ops.insertNewDevice();
        // The spy is created after the insert, so only the card's saves are counted.
        QSignalSpy refresh(&DeviceStore::of(c.f.ctx.db), &DeviceStore::devicesChanged);
        c.window.openNewDevice(created.number, created.logLine);
        QVERIFY(c.window.isVisible());
        QCOMPARE(c.get<QLabel>("devicenumberl")->text(), QString::number(created.number));
        QVERIFY(c.get<QCheckBox>("activechb")->isChecked());
        // A new device is active, with a 365-day interval by default.
        QCOMPARE(c.get<QSpinBox>("intervaldayjvspine")->value(), 365);
        // Evidence takes the card clock's day, 01.03.2026.
        QCOMPARE(c.window.picker(DeviceRecord::Evidence)->displayText(), QStringLiteral("01.03.2026"));
        // Next service is evidence plus the interval: 2026-03-01 plus 365 days is 2027-03-01,
        // since 2026 is not a leap year.
        QCOMPARE(c.window.picker(DeviceRecord::Next)->value().date(), QDate(2027, 3, 1));
        QVERIFY(c.window.picker(DeviceRecord::Sale)->displayText().isEmpty());
        QCOMPARE(c.window.statusText(), QStringLiteral("příští servis za : 365 dní"));

        // saveDevice writes the device and leaves the card open, so the next close saves a second
        // time within the same opening.
        QVERIFY(c.window.saveDevice());
        // The second save uses 12:00. Its log line replaces the first save's, which carried
        // 10:11:12.
        c.window.setClock([] { return at(2026, 3, 1, 12, 0, 0); });
        c.closeWithSaveButton();
        // Each save tells the views once; the close adds nothing after a save.
        QCOMPARE(refresh.count(), 2);
        // Two saves give two reports. Closing after a save adds none, and the last report lists
        // just the new device's number.
        QCOMPARE(refresh.last().first().value<QList<qint64>>(), QList<qint64>{created.number});
        const QString log = c.f.column(created.number, QStringLiteral("internallog")).toString();
        // The log holds the creation line and only one edit line, the one from the last save.
        QCOMPARE(log, QStringLiteral("vytvořil: 27.02.2026 8:00:00 tester\r\nupravil: 01.03.2026 12:00:00 tester"));
        QCOMPARE(c.f.column(created.number, QStringLiteral("nextdate")).toDateTime(), at(2027, 3, 1));
        QCOMPARE(c.f.column(created.number, QStringLiteral("active")).toBool(), true);
    }

    void closeQuestion_data()
    {
        QTest::addColumn<bool>("focusOnSave");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        // -1 marks the row where no question is expected: with the save button focused, closing
        // asks nothing and saves nothing.
        QTest::newRow("save button focused") << true << -1 << false;
        QTest::newRow("yes saves") << false << int(Prompter::Answer::Yes) << true;
        QTest::newRow("no closes") << false << int(Prompter::Answer::No) << false;
    }
    void closeQuestion()
    {
        QFETCH(bool, focusOnSave);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        Card c;
        // Required fields do not stop the question's save.
        c.f.settings.setBool(QStringLiteral("viditelnost"), QStringLiteral("pdevicenamechb"), true);
        // The devicename required flag is on, yet the blank name is saved with Yes, because the
        // question's save skips the required check.
        const qint64 n = c.f.addDevice({{QStringLiteral("devicename"), QStringLiteral("old")}});
        QSignalSpy refresh(&DeviceStore::of(c.f.ctx.db), &DeviceStore::devicesChanged);
        QVERIFY(c.window.openDevice(n, 0));
        setControl(c.get("devicenamecb"), QString());
        if (focusOnSave)
            c.get("ulozitzarizenib")->setFocus();
        else
            c.get("ownerle")->setFocus();
        // Queues the Yes or No answer for the "save?" question.
        if (answer >= 0)
            c.f.engine.prompter.expectMessage(Prompter::Answer(answer));
        // This is closing the window, not clicking the save button.
        c.window.close();
        QVERIFY(!c.window.isVisible());
        QCOMPARE(c.f.column(n, QStringLiteral("devicename")).toString(), saved ? QString() : QStringLiteral("old"));
        // Every row expects one report from the store, whether the close saved or not.
        QCOMPARE(refresh.count(), 1);
        if (answer >= 0) {
            const auto asked = c.f.engine.prompter.shown().first();
            QCOMPARE(asked.kind, Prompter::Kind::Question);
            QCOMPARE(asked.text, QStringLiteral("Přejete si uložit záznam ?"));
        } else {
            QVERIFY(c.f.engine.prompter.shown().isEmpty());
        }
    }

    // Another installation changed the note the card also changed: the save asks, naming the
    // field by its caption; back keeps the card open with nothing written, keep mine writes.
    void conflictIsAskedOnTheCard()
    {
        Card c;
        const qint64 n = c.f.addDevice({{QStringLiteral("note"), QStringLiteral("first")}});
        QVERIFY(c.window.openDevice(n, 0));
        // A second connection in the same program home, standing in for another installation.
        Database other(c.f.engine.home.folder());
        other.open(c.f.engine.connectionString(QStringLiteral("kx1")));
        DeviceRecord theirs;
        DeviceCard::clear(theirs);
        QVERIFY(DeviceStore::of(other).load(n, theirs));
        theirs.note = QStringLiteral("theirs");
        // The other installation commits its note before the card saves, so the card's copy is now
        // out of date.
        QCOMPARE(DeviceStore::of(other).save(theirs, QStringLiteral("upravil: B")).outcome, RowGuard::Outcome::Saved);

        setControl(c.get("notem"), QStringLiteral("mine"));
        // Choice 2 is back, the third button, after keep mine and take theirs.
        c.f.engine.prompter.expectChoice(2);
        c.closeWithSaveButton();
        // After back the card stays open and nothing is written: the stored note is still theirs.
        QVERIFY(c.window.isVisible());
        QCOMPARE(c.f.column(n, QStringLiteral("note")).toString(), QStringLiteral("theirs"));
        // The field is named by its on-screen label, with the colon removed, rather than by the
        // column name note.
        const QString caption = CaptionSet::plain(c.get<QLabel>("notel")->text()).remove(u':').trimmed();
        QVERIFY(!caption.isEmpty());
        QVERIFY2(c.f.engine.prompter.shown().last().text.endsWith(u'\n' + caption + QStringLiteral(": theirs / mine")),
                 qPrintable(c.f.engine.prompter.shown().last().text));

        // Choice 0 is keep mine: the card's note is written, and the other save's log line is kept
        // alongside.
        c.f.engine.prompter.expectChoice(0);
        c.closeWithSaveButton();
        QVERIFY(!c.window.isVisible());
        QCOMPARE(c.f.column(n, QStringLiteral("note")).toString(), QStringLiteral("mine"));
        QVERIFY(c.f.column(n, QStringLiteral("internallog")).toString().contains(QStringLiteral("upravil: B")));
    }

    void saveFailureKeepsCardOpen()
    {
        Card c;
        const qint64 n = c.f.addDevice();
        QVERIFY(c.window.openDevice(n, 0));
        setControl(c.get("devicenamecb"), QStringLiteral("typed"));
        // A number label that cannot be parsed makes the save fail before anything is written.
        c.get<QLabel>("devicenumberl")->setText(QStringLiteral("abc"));
        // Two boxes are expected: the conversion error itself, then the card's own "could not
        // save".
        c.f.engine.prompter.expectMessage();
        c.f.engine.prompter.expectMessage();
        c.closeWithSaveButton();
        QVERIFY(c.window.isVisible());
        const auto shown = c.f.engine.prompter.shown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].kind, Prompter::Kind::Plain);
        QVERIFY(shown[0].text.startsWith(QStringLiteral("EConvertError nastala chyba: ")));
        QCOMPARE(shown[1].kind, Prompter::Kind::Error);
        QCOMPARE(shown[1].text, QStringLiteral("Zařízení se nepodařilo uložit."));
        // The typed name is still in the control, so nothing the user entered is lost.
        QCOMPARE(c.get<QComboBox>("devicenamecb")->currentText(), QStringLiteral("typed"));

        // An engine error the same way.
        c.get<QLabel>("devicenumberl")->setText(QString::number(n));
        // The default Card uses SQLite, which is why this trigger uses SQLite's raise syntax. It
        // rejects every update, so the failure comes from the engine this time.
        c.f.engine.db.execute(QStringLiteral("create trigger refuse before update on devices begin select raise(abort,'read only'); end"));
        c.f.engine.prompter.expectMessage();
        c.f.engine.prompter.expectMessage();
        c.closeWithSaveButton();
        QVERIFY(c.window.isVisible());
        // The third message shown, index 2, is the engine's error and carries its text.
        QVERIFY(c.f.engine.prompter.shown()[2].text.contains(QStringLiteral("read only")));
    }

    void visibilityAndColours()
    {
        Card c;
        SettingsModel &s = c.f.settings;
        // Switches these visibility keys off. Workroom and device name still show, while the rest
        // hide together with their labels.
        for (const char *key : {"workroomchb", "locationchb", "devicenamechb", "ownerchb", "tariffchb", "nextdatechb"})
            s.setBool(QStringLiteral("viditelnost"), QString::fromLatin1(key), false);
        // Colours are stored with blue in the high byte, so 0x0000FF reads back as red and
        // 0xFF0000 as blue, as the palette checks below show.
        s.setColour(QStringLiteral("barvy"), QStringLiteral("workroomchb"), 0x0000FF); // red
        s.setColour(QStringLiteral("barvy"), QStringLiteral("tariff"), 0xFF0000);      // blue
        s.setColour(QStringLiteral("barvy"), QStringLiteral("nextdates"), 0x00FF00);   // green
        QVERIFY(c.window.openDevice(c.f.addDevice(), 0));
        QVERIFY(c.get("workroomcb")->isVisible());
        QVERIFY(c.get("devicenamecb")->isVisible());
        QVERIFY(!c.get("locationcb")->isVisible());
        QVERIFY(!c.get("locationl")->isVisible());
        QVERIFY(!c.get("ownerle")->isVisible());
        QVERIFY(!c.get("tariffl")->isVisible());
        QVERIFY(!c.get("nextdatedtp")->isVisible());
        QVERIFY(!c.get("nextdatel")->isVisible());
        // The external link hides without any key set, because its visibility key defaults to off.
        QVERIFY(!c.get("externallinkle")->isVisible()); // hidden by default
        QCOMPARE(c.get("workroomcb")->palette().color(QPalette::Base), QColor(Qt::red));
        QCOMPARE(c.get("tariffjvspine")->palette().color(QPalette::Base), QColor(Qt::blue));
        // The date picker's colour goes on its inner editor, not on the picker widget.
        QCOMPARE(c.get<DatePicker>("nextdatedtp")->editor()->palette().color(QPalette::Base), QColor(Qt::green));
    }

    void autocompleteLists()
    {
        Card c;
        SettingsModel &s = c.f.settings;
        s.setBool(QStringLiteral("doplnovani"), QStringLiteral("devicenamechbd"), true);
        s.setBool(QStringLiteral("doplnovani"), QStringLiteral("locationchbd"), true);
        s.setBool(QStringLiteral("doplnovani"), QStringLiteral("operatormchbd"), false);
        c.f.addDevice({{QStringLiteral("devicename"), QStringLiteral("b ")}, {QStringLiteral("location"), QStringLiteral(" Sklad")},
                       {QStringLiteral("operatorm"), QStringLiteral("Jan")}});
        c.f.addDevice({{QStringLiteral("devicename"), QStringLiteral("b")}, {QStringLiteral("location"), QStringLiteral("archiv")}});
        const qint64 n = c.f.addDevice({{QStringLiteral("devicename"), QStringLiteral("a")}, {QStringLiteral("devicetype"), QStringLiteral("  ")}});
        QVERIFY(c.window.openDevice(n, 0));
        auto items = [&](const char *name) {
            QStringList list;
            auto *box = c.get<QComboBox>(name);
            for (int i = 0; i < box->count(); ++i)
                list << box->itemText(i);
            return list;
        };
        // Values are trimmed, so "b " and "b" both become "b". They are listed in the server's
        // order, and the duplicate is kept.
        QCOMPARE(items("devicenamecb"), (QStringList{"a", "b", "b"})); // trimmed, server order, twice
        // " Sklad" is listed trimmed. Entries that are blank after trimming, such as the device
        // type "  ", never appear.
        QCOMPARE(items("locationcb"), (QStringList{"archiv", "Sklad"}));
        // With its completion key off, the operator list stays empty even though a value exists.
        QCOMPARE(items("operatormcb"), QStringList());
        QCOMPARE(items("devicetypecb"), QStringList());
        QCOMPARE(items("techniciancb"), (QStringList{"admin", "user"}));
        // Filling the list leaves the loaded name in the edit text.
        QCOMPARE(c.get<QComboBox>("devicenamecb")->currentText(), QStringLiteral("a")); // the loaded text stays
    }

    void statusLine_data()
    {
        QTest::addColumn<QDateTime>("next");
        QTest::addColumn<QString>("text");
        // 2026-03-13 10:11:12 minus the fixed now of 2026-03-01 10:11:12 is 12 days.
        QTest::newRow("twelve days") << at(2026, 3, 13, 10, 11, 12) << "příští servis za : 12 dní";
        // A date in the past counts as negative: 2026-02-20 is 9 days before 1 March.
        QTest::newRow("past") << at(2026, 2, 20) << "příští servis za : -9 dní";
        // No date shows "-" in place of a number.
        QTest::newRow("no date") << DayScale::placeholder() << "příští servis za : - dní";
    }
    void statusLine()
    {
        QFETCH(QDateTime, next);
        QFETCH(QString, text);
        Card c;
        // The picker is first given a day in 2000, so the day count has to come from the device
        // that was loaded.
        c.window.picker(DeviceRecord::Next)->setValue(QDateTime(QDate(2000, 1, 1), next.time()));
        QVERIFY(c.window.openDevice(c.f.addDevice({{QStringLiteral("nextdate"), next}}), 0));
        QCOMPARE(c.window.statusText(), text);
    }

    void ownerLinkRemoval()
    {
        Card c;
        const qint64 n = c.f.addDevice({{QStringLiteral("ownerid"), 12}, {QStringLiteral("owner"), QStringLiteral("Novák")}});
        QVERIFY(c.window.openDevice(n, 0));
        auto *link = c.get<QAbstractButton>("vlastnikzb");
        // A linked owner shows the link's id, 12, on the button.
        QCOMPARE(link->text(), QStringLiteral("12"));
        c.f.engine.prompter.expectMessage(Prompter::Answer::No);
        // Picking an owner while a link exists asks about removing it first. No keeps the link.
        c.window.pickOwner();
        QCOMPARE(link->text(), QStringLiteral("12"));
        c.f.engine.prompter.expectMessage(Prompter::Answer::Yes);
        c.window.pickOwner();
        QCOMPARE(link->text(), QStringLiteral(".."));
        QCOMPARE(c.f.engine.prompter.shown().last().text, QStringLiteral("Přejete si zrušit přiřazení kontaktu z adresáře ?"));
        // No box is queued here. With no link, pickOwner asks nothing.
        c.window.pickOwner(); // no link: nothing asked
        c.closeWithSaveButton();
        // The link is cleared but the owner text stays.
        QCOMPARE(c.f.column(n, QStringLiteral("ownerid")).toInt(), 0);
        QCOMPARE(c.f.column(n, QStringLiteral("owner")).toString(), QStringLiteral("Novák"));
    }

    void externalLink()
    {
        Card c;
        const QString home = c.f.engine.appHome.folder();
        QVERIFY(QDir(home).mkpath(QStringLiteral("docs")));
        // The path is built by plain concatenation, so folder() already ends with a separator.
        QFile file(home + QStringLiteral("docs/manual.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        c.f.settings.setBool(QStringLiteral("viditelnost"), QStringLiteral("externallinkchb"), true);
        QVERIFY(c.window.openDevice(c.f.addDevice(), 0));
        auto *link = c.get<QLineEdit>("externallinkle");

        link->setText(QStringLiteral("https://example.org/a b"));
        // A URL is passed to the shell unchanged, space included.
        c.window.openExternalLink();
        link->setText(QStringLiteral("docs/manual.pdf"));
        // Double-clicking opens the link too. A relative path is resolved against the program home
        // and given native separators.
        QTest::mouseDClick(link, Qt::LeftButton);
        QCOMPARE(c.f.shell.started().size(), 2);
        QCOMPARE(c.f.shell.started()[0].file, QStringLiteral("https://example.org/a b"));
        QCOMPARE(c.f.shell.started()[1].file, QDir::toNativeSeparators(home + QStringLiteral("docs/manual.pdf")));

        // Chosen files are stored relative to the program home.
        c.f.engine.prompter.expectOpenFile(home + QStringLiteral("docs/manual.pdf"));
        // A file inside the program home is stored relative to it, with native separators.
        c.window.linkFile();
        QCOMPARE(link->text(), QDir::toNativeSeparators(QStringLiteral("docs/manual.pdf")));
        c.f.engine.prompter.expectOpenFile(home + QStringLiteral("kx.pdf"));
        c.window.linkFile();
        // A file directly in the home becomes its bare name.
        QCOMPARE(link->text(), QStringLiteral("kx.pdf"));
        // An invalid answer stands for a cancelled dialog and leaves the text as it was.
        c.f.engine.prompter.expectOpenFile(QVariant());
        c.window.linkFile();
        QCOMPARE(link->text(), QStringLiteral("kx.pdf"));
        c.f.engine.prompter.expectFolder(home + QStringLiteral("docs"));
        c.window.linkFolder();
        // A chosen folder is stored as an absolute path, even inside the home.
        QCOMPARE(link->text(), QDir::toNativeSeparators(home + QStringLiteral("docs")));

        // The status bar explains the field while it has the focus.
        c.window.activateWindow();
        // Focus changes only reach the status bar once the window is active, so the test waits for
        // that first.
        QVERIFY(QTest::qWaitForWindowActive(&c.window));
        link->setFocus();
        QCOMPARE(c.window.statusText(), QStringLiteral("dvojklikem otevřete odkaz, pravé tlačítko zobrazí výběr"));
        c.get("ownerle")->setFocus();
        // The explanation goes away when the focus leaves the field.
        QCOMPARE(c.window.statusText(), QString());
    }
};

// This is the widget-enabled test main, since the card is a real window.
QTEST_MAIN(TestDeviceCard)
#include "tst_devicecard.moc"
