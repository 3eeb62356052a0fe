#include <QScrollArea>
#include "app/ui/settingspages.h"

#include "base/appcontext.h"
#include "base/languageengine.h"
#include "base/lexicon.h"
#include "base/prompter.h"
#include "base/settingsmodel.h"
#include "base/ui/colourswatch.h"
#include "db/dayscale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
QString cs(const char *text) { return QString::fromUtf8(text); }

constexpr int dayLimit = 1000000;

// One device-card field on the visibility page: its colour swatch, visibility and required
// check boxes (no required flag where `required` is null) and its Czech caption.
struct Field
{
    const char *colour;
    const char *visible;
    const char *required;
    const char *caption;
};

constexpr Field fields[] = {
    {"intervaldayss", "intervaldayschb", "pintervaldayschb", "servisní interval"},
    {"prices", "pricechb", "ppricechb", "cena"},
    {"technicians", "technicianchb", "ptechnicianchb", "technik"},
    {"evidencedates", "evidencedatechb", nullptr, "v evidenci od"},
    {"saledates", "saledatechb", nullptr, "datum prodeje"},
    {"setupdates", "setupdatechb", nullptr, "datum zprovoznění"},
    {"nextdates", "nextdatechb", nullptr, "příští servis"},
    {"warrantydates", "warrantydatechb", nullptr, "záruka do"},
    {"decommissions", "decommissionchb", nullptr, "datum vyřazení"},
    {"devicenames", "devicenamechb", "pdevicenamechb", "název zařízení"},
    {"owners", "ownerchb", "pownerchb", "vlastník"},
    {"operators", "operatorchb", "poperatorchb", "pracovník"},
    {"devicetypes", "devicetypechb", "pdevicetypechb", "typ zařízení"},
    {"categorys", "categorychb", "pcategorychb", "kategorie"},
    {"invnumbers", "invnumberchb", "pinvnumberchb", "inventární číslo"},
    {"serialnumbers", "serialnumberchb", "pserialnumberchb", "sériové číslo"},
    {"workrooms", "workroomchb", "pworkroomchb", "pracoviště"},
    {"locations", "locationchb", "plocationchb", "umístění"},
    {"tariffs", "tariffchb", "ptariffchb", "paušál"},
    {"actives", "activechb", nullptr, "aktivní"},
    {"accessorys", "accessorychb", "paccessorychb", "příslušenství"},
    {"notes", "notechb", "pnotechb", "poznámka"},
    {"internalnotes", "internalnotechb", "pinternalnotechb", "interní poznámka"},
    {"externallinks", "externallinkchb", "pexternallinkchb", "externí odkaz"},
};

// The due classes: threshold spin box, its label, the class colour and that colour's caption.
struct DueClass
{
    const char *spin;
    const char *spinLabel;
    const char *spinCaption;
    const char *colour;
    const char *colourLabel;
    const char *colourCaption;
};

constexpr DueClass dueClasses[] = {
    {"zdnu0spine", "zdnu0l", "hranice 1 (dní):", "znuladnus", "znuladnul", "do hranice 1"},
    {"zdnu1spine", "zdnu1l", "hranice 2 (dní):", "zjednadnus", "zjednadnul", "do hranice 2"},
    {"zdnu2spine", "zdnu2l", "hranice 3 (dní):", "zdvadnus", "zdvadnul", "do hranice 3"},
    {"zdnu3spine", "zdnu3l", "hranice 4 (dní):", "ztridnus", "ztridnul", "do hranice 4"},
    {"zdnu4spine", "zdnu4l", "hranice 5 (dní):", "zctyridnus", "zctyridnul", "do hranice 5"},
    {"zdnu5spine", "zdnu5l", "hranice 6 (dní):", "zpetdnus", "zpetdnul", "do hranice 6"},
    {nullptr, nullptr, nullptr, "zsestdnus", "zsestdnul", "nad hranicí 6"},
    {nullptr, nullptr, nullptr, "zdeaktivovanes", "zdeaktivovanel", "deaktivované (nesledované)"},
    {nullptr, nullptr, nullptr, "bezcyklus", "bezcyklul", "bez servisního cyklu"},
    {nullptr, nullptr, nullptr, "vyrazenes", "vyrazenel", "vyřazené"},
};
} // namespace

SettingsPages::SettingsPages(AppContext &context, QWidget *parent)
    : QTabWidget(parent), m_context(context), m_captions(QString::fromLatin1(windowName))
{
    setObjectName(QStringLiteral("nastavenipc"));
    buildBasic();
    buildColours();
    buildVisibility();
    buildAutocomplete();
    m_usersPage = page("usersts", cs("uživatelé"));
    new QVBoxLayout(m_usersPage);
    buildOther();
    buildLanguage();
    setCurrentIndex(0);

    connect(&m_context.languages, &LanguageEngine::currentLanguageChanged, this,
            &SettingsPages::selectCurrentLanguage);
    retranslate();
}

QWidget *SettingsPages::page(const char *name, const QString &caption)
{
    // Each page scrolls, so the window fits small screens however many fields a page has.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QString::fromLatin1(name));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *w = new QWidget(scroll);
    w->setObjectName(QString::fromLatin1(name) + QStringLiteral("content"));
    scroll->setWidget(w);
    addTab(scroll, caption);
    m_captions.addTab(this, scroll, caption);
    return w;
}

ColourSwatch *SettingsPages::swatch(const char *name)
{
    auto *s = new ColourSwatch(m_context.prompter, this);
    s->setObjectName(QString::fromLatin1(name));
    return s;
}

QCheckBox *SettingsPages::checkBox(const char *name, const QString &caption)
{
    auto *box = new QCheckBox(caption, this);
    box->setObjectName(QString::fromLatin1(name));
    m_captions.add(box, caption);
    return box;
}

QLabel *SettingsPages::label(const char *name, const QString &caption, QWidget *buddy)
{
    auto *l = new QLabel(caption, this);
    l->setObjectName(QString::fromLatin1(name));
    l->setBuddy(buddy);
    m_captions.add(l, caption);
    return l;
}

void SettingsPages::buildBasic()
{
    QWidget *basic = page("basicts", cs("základní"));
    auto *layout = new QVBoxLayout(basic);
    for (const auto &[name, caption] : {
             std::pair{"reportstodbchb", "ukládat tiskové sestavy do databáze"},
             std::pair{"reportsfromdbchb", "načítat tiskové sestavy z databáze"},
             std::pair{"setuptodbchb", "ukládat nastavení do databáze"},
             std::pair{"setupfromdbchb", "načítat nastavení z databáze"},
             std::pair{"newverchb", "povolit zjišťování nových verzí"},
             std::pair{"contactadrchb", "kontakt musí být vybrán z adresáře"},
         })
        layout->addWidget(checkBox(name, cs(caption)));

    auto *form = new QFormLayout;
    auto *vandeloem = new QLineEdit(this);
    vandeloem->setObjectName(QStringLiteral("vandeloemle"));
    auto *browse = new QPushButton(QStringLiteral(".."), this);
    browse->setObjectName(QStringLiteral("vandeloemb"));
    m_captions.addHint(browse, cs("vybrat složku programu pro tisk štítků"));
    connect(browse, &QPushButton::clicked, this, &SettingsPages::vandeloembClick);
    auto *row = new QHBoxLayout;
    row->addWidget(vandeloem, 1);
    row->addWidget(browse);
    form->addRow(label("vandeloeml", cs("složka programu pro tisk štítků:"), vandeloem), row);

    for (const auto &[name, labelName, caption] : {
             std::tuple{"nazevfirmyle", "nazevfirmyl", "název firmy"},
             std::tuple{"adresafirmyle", "adresafirmyl", "adresa firmy/ provozovny, ičo apod."},
             std::tuple{"provozovnale", "provozovnal", "označení provozovny"},
         }) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        form->addRow(label(labelName, cs(caption), edit), edit);
    }

    auto *interval = new QSpinBox(this);
    interval->setObjectName(QStringLiteral("defaultintervaldaysspine"));
    interval->setRange(0, dayLimit);
    form->addRow(label("defaultintervaldaysl", cs("výchozí servisní interval ve dnech"), interval),
                 interval);
    layout->addLayout(form);
    layout->addWidget(checkBox("defaultintervaldayschb", cs("u nového zařízení nastavit výchozí interval")));
    layout->addStretch(1);
}

void SettingsPages::buildColours()
{
    QWidget *colours = page("barvyts", cs("barvy"));
    auto *layout = new QVBoxLayout(colours);
    auto *heading = new QLabel(this);
    heading->setObjectName(QStringLiteral("barvyl"));
    m_captions.add(heading, cs("barvy dle dnů zbývajících do příštího servisu zařízení:"));
    layout->addWidget(heading);

    auto *grid = new QGridLayout;
    int row = 0;
    for (const DueClass &due : dueClasses) {
        if (due.spin) {
            auto *spin = new QSpinBox(this);
            spin->setObjectName(QString::fromLatin1(due.spin));
            spin->setRange(-dayLimit, dayLimit);
            grid->addWidget(label(due.spinLabel, cs(due.spinCaption), spin), row, 0);
            grid->addWidget(spin, row, 1);
        }
        ColourSwatch *colour = swatch(due.colour);
        auto *caption = new QLabel(this);
        caption->setObjectName(QString::fromLatin1(due.colourLabel));
        caption->setBuddy(colour); // its access letter focuses the swatch
        QPointer<QLabel> l(caption);
        m_captions.add(caption->objectName(), cs(due.colourCaption), [l, colour](const QString &text) {
            if (l)
                l->setText(text);
            colour->setCaption(CaptionSet::plain(text));
        });
        grid->addWidget(colour, row, 2);
        grid->addWidget(caption, row, 3);
        ++row;
    }
    grid->setColumnStretch(4, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
}

void SettingsPages::buildVisibility()
{
    QWidget *visibility = page("viditelnostts", cs("viditelnost"));
    auto *outer = new QVBoxLayout(visibility);
    auto *group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("viditelnostgb"));
    m_captions.add(group, cs("viditelnost a barevné zvýraznění polí v detailu zařízení"));
    auto *grid = new QGridLayout(group);
    // Headings from the message table: colour, visibility, required.
    for (const char *name : {"barvahl", "viditelnosthl", "povinnehl"}) {
        auto *heading = new QLabel(group);
        heading->setObjectName(QString::fromLatin1(name));
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        grid->addWidget(heading, 0, int(m_headings.size()));
        m_headings << heading;
    }
    int row = 1;
    for (const Field &field : fields) {
        FieldRow r{swatch(field.colour), checkBox(field.visible, cs(field.caption)), nullptr};
        if (field.required) {
            r.required = new QCheckBox(group);
            r.required->setObjectName(QString::fromLatin1(field.required));
        }
        grid->addWidget(r.colour, row, 0);
        grid->addWidget(r.visible, row, 1);
        if (r.required)
            grid->addWidget(r.required, row, 2, Qt::AlignHCenter);
        m_fields << r;
        ++row;
    }
    grid->setColumnStretch(3, 1);
    outer->addWidget(group);
    outer->addStretch(1);
}

void SettingsPages::buildAutocomplete()
{
    QWidget *autocomplete = page("autocompletets", cs("automatické doplňování"));
    auto *layout = new QVBoxLayout(autocomplete);
    for (const auto &[name, caption] : {
             std::pair{"devicenamechbd", "název zařízení"},
             std::pair{"operatormchbd", "pracovník"},
             std::pair{"devicetypechbd", "typ zařízení"},
             std::pair{"categorychbd", "kategorie zařízení"},
             std::pair{"workroomchbd", "pracoviště/místo instalace"},
             std::pair{"technicianchbd", "technik servisu"},
             std::pair{"locationchbd", "umístění"},
         })
        layout->addWidget(checkBox(name, cs(caption)));
    layout->addStretch(1);
}

void SettingsPages::buildOther()
{
    QWidget *other = page("otherts", cs("ostatní"));
    auto *layout = new QVBoxLayout(other);
    // The no-date placeholder, kept where the device code has always found it.
    auto *placeholder = new QDateTimeEdit(DayScale::placeholder(), this);
    placeholder->setObjectName(QStringLiteral("defaultdatedtp"));
    placeholder->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz"));
    placeholder->setAccessibleName(cs("výchozí datum"));
    placeholder->setVisible(false);
    layout->addWidget(placeholder);
    layout->addStretch(1);
}

void SettingsPages::buildLanguage()
{
    QWidget *language = page("languagets", cs("jazyk"));
    auto *layout = new QVBoxLayout(language);
    m_languages = new QComboBox(this);
    m_languages->setObjectName(QStringLiteral("LangFlagsCombo1"));
    layout->addWidget(label("LangFlagsl", cs("výběr a nastavení jazyka programu:"), m_languages));
    layout->addWidget(m_languages);
    layout->addStretch(1);
    connect(m_languages, &QComboBox::activated, this, [this](int index) {
        chooseLanguage(m_languages->itemData(index).toString());
    });
    refreshLanguages();
}

void SettingsPages::refreshLanguages()
{
    const QSignalBlocker quiet(m_languages);
    m_languages->clear();
    for (const LanguageEngine::Language &language : m_context.languages.languages())
        m_languages->addItem(QStringLiteral("%1 (%2)").arg(language.name, language.code),
                             language.name);
    selectCurrentLanguage();
}

void SettingsPages::selectCurrentLanguage()
{
    const QSignalBlocker quiet(m_languages);
    m_languages->setCurrentIndex(m_languages->findData(m_context.languages.currentName()));
}

void SettingsPages::chooseLanguage(const QString &name)
{
    LanguageEngine &engine = m_context.languages;
    if (name.isEmpty() || name == engine.currentName())
        return;
    const bool ok = engine.setCurrent(name);
    m_context.settings.setText(QStringLiteral("setup"), QStringLiteral("currentlanguage"),
                               engine.currentName());
    selectCurrentLanguage();
    if (!ok) {
        // The file went away or was damaged since the list was made: Czech is in use now.
        m_context.prompter.error(m_context.lexicon.text(0), engine.lastError());
        refreshLanguages();
        return;
    }
    m_context.prompter.information(m_context.lexicon.text(1), m_context.lexicon.text(101));
}

void SettingsPages::vandeloembClick()
{
    auto *edit = findChild<QLineEdit *>(QStringLiteral("vandeloemle"));
    auto *caption = findChild<QLabel *>(QStringLiteral("vandeloeml"));
    const auto chosen = m_context.prompter.folder(CaptionSet::plain(caption->text()), edit->text());
    if (!chosen)
        return;
    QString folder = QDir::toNativeSeparators(*chosen);
    // Kept without a trailing separator; the label program's name is appended to it.
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    edit->setText(folder);
}

void SettingsPages::retranslate()
{
    m_captions.apply(m_context.languages);
    const Lexicon &lexicon = m_context.lexicon;
    const QString colour = lexicon.text(142);
    const QString required = lexicon.text(141);
    m_headings[0]->setText(colour);
    m_headings[1]->setText(lexicon.text(143));
    m_headings[2]->setText(required);
    for (const FieldRow &row : std::as_const(m_fields)) {
        const QString field = CaptionSet::plain(row.visible->text());
        row.colour->setCaption(field + QStringLiteral(": ") + colour);
        if (row.required)
            row.required->setAccessibleName(field + QStringLiteral(": ") + required);
    }
}

void SettingsPages::load(const KxSettings &settings)
{
    for (const SettingDescriptor &d : KxSettings::descriptors()) {
        if (!d.hasControl())
            continue;
        QWidget *control = findChild<QWidget *>(d.controlName());
        const QVariant value = settings.value(d);
        if (auto *box = qobject_cast<QCheckBox *>(control))
            box->setChecked(value.toBool());
        else if (auto *spin = qobject_cast<QSpinBox *>(control))
            spin->setValue(value.toInt());
        else if (auto *colour = qobject_cast<ColourSwatch *>(control))
            colour->setColour(value.toUInt());
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            edit->setText(value.toString());
    }
    selectCurrentLanguage();
}

void SettingsPages::store(KxSettings &settings) const
{
    for (const SettingDescriptor &d : KxSettings::descriptors()) {
        if (!d.hasControl())
            continue;
        QWidget *control = findChild<QWidget *>(d.controlName());
        if (auto *box = qobject_cast<QCheckBox *>(control))
            settings.setValue(d, box->isChecked());
        else if (auto *spin = qobject_cast<QSpinBox *>(control))
            settings.setValue(d, spin->value());
        else if (auto *colour = qobject_cast<ColourSwatch *>(control))
            settings.setValue(d, colour->colour());
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            settings.setValue(d, edit->text());
    }
    settings.setText(QStringLiteral("setup"), QStringLiteral("currentlanguage"),
                     m_context.languages.currentName());
}
