/*
 * Checks the settings tab pages built over a WindowFixture context: every control a setting
 * descriptor names exists, the tabs come in a fixed order, load() then store() carries a
 * non-default value through its control, and an edit made by key, click or colour swatch reaches
 * the fixture's SettingsModel at once with a valueChanged signal. It also drives the browse
 * buttons through the scripted prompter, checks that backup values typed on the page are what a
 * BackupService and extra.ini then see, and walks a language switch, including the fallback when a
 * language file is gone. Each test builds its own Fixture and SettingsPages, so no state passes
 * between tests.
 */
#include "support/windowfixture.h"
#include "base/appcontext.h"
#include "base/apphome.h"
#include "base/languageengine.h"
#include "base/lexicon.h"
#include "base/settingsmodel.h"
#include "base/ui/colourswatch.h"
#include "base/ui/qtprompter.h"
#include "app/ui/settingspages.h"
#include "app/backupservice.h"
#include "base/inifile.h"
#include "db/database.h"
#include "support/fakeshell.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace {
using Fixture = WindowFixture;
} // namespace

class TestSettingsPages : public QObject
{
    Q_OBJECT
private slots:
    void everySettingHasItsControl()
    {
        Fixture f;
        SettingsPages pages(f.context);
        for (const SettingDescriptor &d : SettingsModel::descriptors()) {
            // The users switches belong to the users editor, which fills its page itself.
            if (!d.hasControl() || d.controlName() == u"userschb" || d.controlName() == u"rightsbytypechb")
                continue;
            // A descriptor with a control must find a child widget of exactly that object name
            // anywhere under the pages; the failure message is the missing name.
            QVERIFY2(pages.findChild<QWidget *>(d.controlName()), qPrintable(d.controlName()));
        }
    }

    void pageOrder()
    {
        Fixture f;
        SettingsPages pages(f.context);
        QStringList names;
        // Each tab is recorded as "objectName=tabText", so renaming, retitling or moving any tab
        // breaks the comparison below.
        for (int i = 0; i < pages.count(); ++i)
            names << pages.widget(i)->objectName() + u'=' + pages.tabText(i);
        QCOMPARE(names, QStringList({QStringLiteral("basicts=základní"), QStringLiteral("barvyts=barvy"),
                                     QStringLiteral("viditelnostts=viditelnost"),
                                     QStringLiteral("autocompletets=automatické doplňování"),
                                     QStringLiteral("usersts=uživatelé"), QStringLiteral("otherts=ostatní"),
                                     QStringLiteral("languagets=jazyk")}));
        // The users page sits inside the fifth tab (index 4), and it already has a layout for the
        // users editor to add its widgets into.
        QVERIFY(pages.widget(4)->isAncestorOf(pages.usersPage()));
        QVERIFY(pages.usersPage()->layout());
        // The defaultdatedtp control exists but stays hidden, and it holds the fixed value
        // compared on the next lines.
        auto *placeholder = pages.findChild<QDateTimeEdit *>(QStringLiteral("defaultdatedtp"));
        QVERIFY(placeholder && placeholder->isHidden());
        QCOMPARE(placeholder->dateTime(), QDateTime(QDate(1899, 12, 31), QTime(9, 17, 23, 460)));
    }

    // A value differing from its default goes into the control and comes back out of it.
    void loadStoreRoundTrip_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("bool") << "setup" << "newverchb" << QVariant(false);
        QTest::newRow("extra bool") << "setup" << "setuptodbchb" << QVariant(true);
        QTest::newRow("threshold") << "setup" << "zdnu3spine" << QVariant(40);
        QTest::newRow("interval") << "setup" << "defaultintervaldaysspine" << QVariant(90);
        // Colours go in as quint32 values; workroomchb is a key in both "barvy" and "viditelnost",
        // and only the section tells the two apart.
        QTest::newRow("class colour") << "barvy" << "znuladnus" << QVariant(quint32(0x123456));
        QTest::newRow("workplace colour") << "barvy" << "workroomchb" << QVariant(quint32(0x00FF00));
        QTest::newRow("tariff colour") << "barvy" << "tariff" << QVariant(quint32(0x0000AA));
        QTest::newRow("internal note shown") << "viditelnost" << "internalnote" << QVariant(false);
        QTest::newRow("internal note required") << "viditelnost" << "pinternalnote" << QVariant(true);
        QTest::newRow("workplace shown") << "viditelnost" << "workroomchb" << QVariant(false);
        QTest::newRow("autocomplete") << "doplnovani" << "locationchbd" << QVariant(true);
        QTest::newRow("label program") << "setup" << "vandeloem" << QVariant(QStringLiteral("/opt/vandel"));
        QTest::newRow("company") << "firma" << "nazevfirmyle" << QVariant(QStringLiteral("Dílna s.r.o."));
        QTest::newRow("automatic backup") << "backup" << "automatic" << QVariant(false);
        QTest::newRow("backup folder") << "backup" << "folder" << QVariant(QStringLiteral("/mnt/sdílená/zálohy"));
        QTest::newRow("monthly copies") << "backup" << "monthly" << QVariant(24);
    }
    void loadStoreRoundTrip()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        Fixture f;
        SettingsPages pages(f.context);
        SettingsModel in;
        // setValue must accept the section and key; the next check makes sure the value differs
        // from a fresh model's default, since a default would pass the round trip even if the
        // control dropped it.
        QVERIFY(in.setValue(section, key, value));
        QVERIFY(in.value(section, key) != SettingsModel().value(section, key));
        pages.load(in);
        SettingsModel out;
        // store() writes into an empty model, so the only way the value can get there is through
        // the control load() filled.
        pages.store(out);
        QCOMPARE(out.value(section, key), in.value(section, key));
    }

    // An edit through a page's control is in the settings model at once, before any store().
    void editsReachTheSettingsAtOnce_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("typed"); // empty: the control is toggled or clicked
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("update check") << "newverchb" << "" << "setup" << "newverchb" << QVariant(false);
        QTest::newRow("required name") << "pdevicenamechb" << "" << "viditelnost" << "pdevicenamechb" << QVariant(true);
        QTest::newRow("internal note shown") << "internalnotechb" << "" << "viditelnost" << "internalnote"
                                             << QVariant(false);
        QTest::newRow("threshold") << "zdnu0spine" << "3" << "setup" << "zdnu0spine" << QVariant(3);
        QTest::newRow("default interval") << "defaultintervaldaysspine" << "90" << "setup"
                                          << "defaultintervaldaysspine" << QVariant(90);
        QTest::newRow("label folder") << "vandeloemle" << "/opt/vandel" << "setup" << "vandeloem"
                                      << QVariant(QStringLiteral("/opt/vandel"));
        QTest::newRow("company") << "nazevfirmyle" << "Servis Novak" << "firma" << "nazevfirmyle"
                                 << QVariant(QStringLiteral("Servis Novak"));
        QTest::newRow("class colour") << "znuladnus" << "" << "barvy" << "znuladnus" << QVariant(quint32(0x336699));
        // The swatch named workrooms stores its colour under the key workroomchb in "barvy".
        QTest::newRow("workplace colour") << "workrooms" << "" << "barvy" << "workroomchb"
                                          << QVariant(quint32(0x336699));
        // The userschb control exists only because the test adds it to the users page below.
        QTest::newRow("users switch") << "userschb" << "" << "setup" << "users" << QVariant(true);
        QTest::newRow("automatic backup") << "autobackupchb" << "" << "backup" << "automatic" << QVariant(false);
        QTest::newRow("backup once a day") << "backuponcedailychb" << "" << "backup" << "oncedaily" << QVariant(false);
        QTest::newRow("backup folder") << "backupfolderle" << "/mnt/zalohy" << "backup" << "folder"
                                       << QVariant(QStringLiteral("/mnt/zalohy"));
        QTest::newRow("daily copies") << "backupdailyspine" << "3" << "backup" << "daily" << QVariant(3);
        QTest::newRow("weekly copies") << "backupweeklyspine" << "10" << "backup" << "weekly" << QVariant(10);
        QTest::newRow("monthly copies") << "backupmonthlyspine" << "36" << "backup" << "monthly" << QVariant(36);
    }
    void editsReachTheSettingsAtOnce()
    {
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        Fixture f;
        SettingsPages pages(f.context);
        // The users switch is put on its page by the users editor, after the pages are built.
        auto *users = new QCheckBox(QStringLiteral("zapnout správu uživatelů"));
        users->setObjectName(QStringLiteral("userschb"));
        // addWidget reparents the parentless check box into the users page, so the pages own it
        // and findChild reaches it.
        pages.usersPage()->layout()->addWidget(users);
        pages.load(f.settings);
        // The spy starts after load(), so signals raised while loading are not counted.
        QSignalSpy changed(&f.settings, &SettingsModel::valueChanged);

        QWidget *w = pages.findChild<QWidget *>(control);
        QVERIFY(w);
        // A swatch click opens a colour prompt; the script answers 0x336699, and scriptDone proves
        // the prompt was really asked.
        if (auto *swatch = qobject_cast<ColourSwatch *>(w)) {
            f.prompter.expectColour(quint32(0x336699));
            QTest::mouseClick(swatch, Qt::LeftButton);
            QVERIFY(f.prompter.scriptDone());
        } else if (typed.isEmpty()) {
            // Space toggles a check box, or presses a button, that has no text to type.
            QTest::keyClick(w, Qt::Key_Space);
        } else {
            w->setFocus();
            // selectAll makes the typed digits replace the spin box's value instead of joining
            // onto it.
            if (auto *spin = qobject_cast<QSpinBox *>(w))
                spin->selectAll();
            QTest::keyClicks(w, typed);
        }
        QCOMPARE(f.settings.value(section, key), expected);
        QVERIFY(!changed.isEmpty());
        // The last signal names the section and key the edit changed.
        QCOMPARE(changed.last(), (QVariantList{section, key}));
    }

    void swatchClickChangesColour_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("chosen") << QVariant(quint32(0x336699)) << quint32(0x336699);
        // An invalid answer stands for a cancelled prompt, and the colour stays at its default,
        // 16744703.
        QTest::newRow("cancelled") << QVariant() << quint32(16744703);
    }
    void swatchClickChangesColour()
    {
        QFETCH(QVariant, answer);
        QFETCH(quint32, expected);
        Fixture f;
        SettingsPages pages(f.context);
        pages.load(f.settings);
        auto *swatch = pages.findChild<ColourSwatch *>(QStringLiteral("znuladnus"));
        f.prompter.expectColour(answer);
        QTest::mouseClick(swatch, Qt::LeftButton);
        QVERIFY(f.prompter.scriptDone());
        // The swatch is named after what it colours, and tells its colour as text.
        QCOMPARE(f.prompter.shown().last().caption, QStringLiteral("příští servis za <= 0 dní"));
        QCOMPARE(f.settings.colourValue(QStringLiteral("barvy"), QStringLiteral("znuladnus")), expected);
        // The accessible description spells out the red, green and blue parts of the stored
        // colour, as converted by QtPrompter::fromSettingsColour.
        const QColor c = QtPrompter::fromSettingsColour(expected);
        QCOMPARE(swatch->accessibleDescription(),
                 QStringLiteral("RGB %1, %2, %3").arg(c.red()).arg(c.green()).arg(c.blue()));
    }

    void labelProgramFolder()
    {
        Fixture f;
        SettingsPages pages(f.context);
        // The prompter answers with a trailing slash; the line edit gets the folder without it, so
        // "/opt/labels/" becomes "/opt/labels".
        f.prompter.expectFolder(QStringLiteral("/opt/labels/"));
        QTest::mouseClick(pages.findChild<QWidget *>(QStringLiteral("vandeloemb")), Qt::LeftButton);
        QCOMPARE(pages.findChild<QLineEdit *>(QStringLiteral("vandeloemle"))->text(),
                 QStringLiteral("/opt/labels"));
    }

    // The backup settings typed on the page are the ones the backups use: the folder the
    // catalogue lists and writes into, the rotation, and extra.ini's keys after the close.
    void backupSettingsReachTheBackups()
    {
        Fixture f;
        SettingsPages pages(f.context);
        pages.load(f.settings);
        // Looks the spin box up by object name each time it is used.
        const auto number = [&](const char *name) { return pages.findChild<QSpinBox *>(QString::fromLatin1(name)); };
        // The browse button puts the chosen folder in the box, titled by the box's caption.
        const QString chosen = f.home.path(QStringLiteral("zálohy"));
        // The chosen folder comes back with a trailing slash; the catalogue check later compares
        // cleaned paths, so the slash does not matter there.
        f.prompter.expectFolder(chosen + u'/');
        QTest::mouseClick(pages.findChild<QWidget *>(QStringLiteral("backupfolderb")), Qt::LeftButton);
        QVERIFY(f.prompter.scriptDone());
        QCOMPARE(f.prompter.shown().last().caption, QStringLiteral("složka pro zálohy:"));
        for (const char *name : {"backupdailyspine", "backupweeklyspine", "backupmonthlyspine"}) {
            // None can go below one: the rotation keeps at least the newest copy.
            number(name)->setFocus();
            number(name)->selectAll();
            // Typing "0" over the selected value must leave the box at 1 or more.
            QTest::keyClicks(number(name), QStringLiteral("0"));
            QVERIFY(number(name)->value() >= 1);
        }
        number("backupweeklyspine")->selectAll();
        QTest::keyClicks(number("backupweeklyspine"), QStringLiteral("9"));
        // Space toggles automatic backup; extra.ini is then expected to hold "0" for it.
        QTest::keyClick(pages.findChild<QWidget *>(QStringLiteral("autobackupchb")), Qt::Key_Space);

        // The service is built on the same settings object with no store() call, so it sees only
        // what the edits already wrote.
        BackupService service(f.home, f.settings, f.db);
        QCOMPARE(QDir::cleanPath(service.catalogue().folder()), QDir::cleanPath(chosen));
        QVERIFY(service.rotation().daily >= 1);
        QCOMPARE(service.rotation().weekly, 9);

        // The settings are written to extra.ini and read back as plain strings through IniFile.
        QVERIFY(f.settings.saveExtraIni(f.home.path(QStringLiteral("extra.ini"))));
        IniFile ini;
        QVERIFY(ini.load(f.home.path(QStringLiteral("extra.ini"))));
        QCOMPARE(ini.readString(QStringLiteral("backup"), QStringLiteral("folder"), {}), chosen);
        QCOMPARE(ini.readString(QStringLiteral("backup"), QStringLiteral("weekly"), {}), QStringLiteral("9"));
        QCOMPARE(ini.readString(QStringLiteral("backup"), QStringLiteral("automatic"), {}), QStringLiteral("0"));
        // No prompt beyond the scripted folder choice was shown.
        QVERIFY(f.prompter.unexpected().isEmpty());
    }

    void languageSwitch()
    {
        Fixture f;
        SettingsPages pages(f.context);
        QComboBox *selector = pages.languageSelector();
        QCOMPARE(selector->objectName(), QStringLiteral("LangFlagsCombo1"));
        QCOMPARE(selector->accessibleName(), QStringLiteral("výběr a nastavení jazyka programu:"));
        // Each selector item carries its language name as item data.
        const int english = selector->findData(QStringLiteral("English"));
        QVERIFY(selector->findData(QStringLiteral("Czech")) >= 0);
        QVERIFY(english >= 0);

        f.prompter.expectMessage();
        // Emitting activated stands in for the user picking English in the combo box.
        emit selector->activated(english);
        QCOMPARE(f.languages.currentName(), QStringLiteral("English"));
        const auto shown = f.prompter.messages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Prompter::Kind::Information);
        // Caption and text both come from the lexicon after the switch, and the chosen language is
        // stored under setup/currentlanguage.
        QCOMPARE(shown[0].caption, f.lexicon.text(1));
        QCOMPARE(shown[0].text, f.lexicon.text(101));
        QVERIFY(shown[0].text != Lexicon::designText(101)); // fetched after the switch
        QCOMPARE(f.settings.textValue(QStringLiteral("setup"), QStringLiteral("currentlanguage")),
                 QStringLiteral("English"));

        // Captions and the field page's headings follow the language.
        pages.retranslate();
        QCOMPARE(pages.findChild<QLabel *>(QStringLiteral("barvahl"))->text(), f.lexicon.text(142));
        QCOMPARE(pages.findChild<QLabel *>(QStringLiteral("povinnehl"))->text(), QStringLiteral("required"));

        // A language whose file vanished falls back to Czech and says why.
        QVERIFY(QFile::remove(f.languages.fileOf(QStringLiteral("English"))));
        f.languages.setCurrent(QStringLiteral("Czech"));
        f.prompter.expectMessage();
        // chooseLanguage shows an error and leaves both the engine and the stored setting on
        // Czech.
        pages.chooseLanguage(QStringLiteral("English"));
        QCOMPARE(f.prompter.messages().last().kind, Prompter::Kind::Error);
        QCOMPARE(f.languages.currentName(), QStringLiteral("Czech"));
        QCOMPARE(f.settings.textValue(QStringLiteral("setup"), QStringLiteral("currentlanguage")),
                 QStringLiteral("Czech"));
    }
};

// QTEST_MAIN creates a full QApplication, which the widget tests need.
QTEST_MAIN(TestSettingsPages)
#include "tst_settingspages.moc"
