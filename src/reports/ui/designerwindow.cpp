/*
 * Hosts the report designer: a toolbar, a tree of bands and objects, tabs holding the
 * DesignerCanvas in a scroll area, the template's XML and a preview pane, and a side panel with
 * property editors and a field picker. Every edit goes through the m_editor TemplateEditor. Its
 * changed signal refills the tree, properties and action states and refreshes whichever of the XML
 * or preview tabs is showing; its selectionChanged signal keeps the tree and scroll position in
 * step. Property widgets write back through apply slots that stay silent while fillProperties
 * loads them under m_filling. openTemplate loads or creates a template and shows the window, and
 * reject guards unsaved changes.
 */
#include "reports/ui/designerwindow.h"

#include "base/appcontext.h"
#include "base/languageengine.h"
#include "base/lexicon.h"
#include "base/messagenumbers.h"
#include "base/prompter.h"
#include "db/database.h"
#include "db/dberror.h"
#include "reports/printingactions.h"
#include "reports/reportfeed.h"
#include "base/ui/screenfit.h"
#include "reports/ui/designercanvas.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Used both as the dialog's object name and as the key of its caption set.
const QString windowName = QStringLiteral("Treportdesignerf");

// The band kinds in print order with their design captions.
const std::pair<Band::Kind, const char *> bandKinds[] = {
    {Band::Kind::ReportTitle, "titulek sestavy"}, {Band::Kind::PageHeader, "záhlaví stránky"},
    {Band::Kind::GroupHeader, "záhlaví skupiny"}, {Band::Kind::MasterData, "data"},
    {Band::Kind::DetailData, "podřízená data"},   {Band::Kind::GroupFooter, "zápatí skupiny"},
    {Band::Kind::Summary, "souhrn"},              {Band::Kind::PageFooter, "zápatí stránky"},
};
const std::pair<ReportObject::Kind, const char *> objectKinds[] = {
    {ReportObject::Kind::Text, "text"},           {ReportObject::Kind::Line, "čára"},
    {ReportObject::Kind::Rectangle, "obdélník"},  {ReportObject::Kind::Image, "obrázek"},
    {ReportObject::Kind::Barcode, "čárový kód"},  {ReportObject::Kind::CheckBox, "zaškrtávací pole"},
    {ReportObject::Kind::Chart, "graf"},          {ReportObject::Kind::RichText, "formátovaný text"},
};
// Index order matches the items of the horizontal and vertical alignment combos, which
// fillProperties and applyAlignment translate through these tables.
const Qt::Alignment horizontalAlignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
const Qt::Alignment verticalAlignments[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
// Index order matches the six items of the format combo.
const DisplayFormat::Kind formatKinds[] = {DisplayFormat::Kind::Automatic, DisplayFormat::Kind::Text,
                                           DisplayFormat::Kind::Number,    DisplayFormat::Kind::Date,
                                           DisplayFormat::Kind::Time,      DisplayFormat::Kind::DateTime};
// The program's own names that every template may use.
const char *const builtInNames[] = {"[firm]", "[address]", "[shop]", "[Page#]", "[TotalPages#]",
                                    "[Date]", "[Time]",    "[Line#]"};

// Design captions are written in UTF-8 source text and converted here.
QString cs(const char *text)
{
    return QString::fromUtf8(text);
}

// Whole-millimetre box. Keyboard tracking is off, so valueChanged fires once the value is
// committed rather than on every keystroke, each of which would otherwise become a separate editor
// step.
QDoubleSpinBox *millimetres(QWidget *parent, const char *name)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(-1000, 1000);
    box->setDecimals(0);
    box->setSingleStep(1);
    box->setKeyboardTracking(false);
    return box;
}

// Returns 0 when the value is absent, so an alignment or format not in the table shows as the
// first entry instead of leaving the combo blank.
template <typename T, size_t N>
int indexIn(const T (&table)[N], const T &value)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i] == value)
            return int(i);
    return 0;
}
} // namespace

DesignerWindow::DesignerWindow(AppContext &context, QWidget *parent) : QDialog(parent), m_ctx(context)
{
    setObjectName(windowName);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    resize(1200, 800);
    // build must run first because buildCaptions finds the widgets and actions by the object names
    // set there.
    build();
    buildCaptions();
    connect(&m_editor, &TemplateEditor::changed, this, [this] {
        fillTree();
        fillProperties();
        updateActions();
        // Only the visible tab is refreshed here; the currentChanged handler in build refreshes
        // the others when they are opened. m_xml's parent widget is the XML tab page.
        if (m_tabs->currentWidget() == m_xml->parentWidget())
            m_xml->setPlainText(QString::fromUtf8(m_editor.xml()));
        if (m_tabs->currentWidget() == m_previewPage)
            refreshPreview();
    });
    connect(&m_editor, &TemplateEditor::selectionChanged, this, [this] {
        fillProperties();
        updateActions();
        const TemplateEditor::Selection s = m_editor.selection();
        // Blocking the tree keeps currentItemChanged from calling select again while the tree
        // follows the editor.
        const QSignalBlocker block(m_tree);
        QTreeWidgetItem *item = nullptr;
        if (s.band >= 0 && s.band < m_tree->topLevelItemCount()) {
            item = m_tree->topLevelItem(s.band);
            if (s.object >= 0 && s.object < item->childCount())
                item = item->child(s.object);
        }
        m_tree->setCurrentItem(item);
        // The scroll area is scrolled to centre the selected object when possible.
        if (item && s.object >= 0)
            m_scroll->ensureVisible(int(m_canvas->objectArea(s.band, s.object).center().x()),
                                    int(m_canvas->objectArea(s.band, s.object).center().y()));
    });
    // The initial fill, since no signal has fired yet.
    fillTree();
    fillProperties();
    updateActions();
}

void DesignerWindow::build()
{
    auto *outer = new QVBoxLayout(this);
    m_tools = new QToolBar(this);
    m_tools->setObjectName(QStringLiteral("designertools"));
    outer->addWidget(m_tools);

    // Creates a named toolbar action wired to a handler and returns it so the caller can add a
    // shortcut or keep the pointer.
    auto action = [this](const char *name, auto handler) {
        auto *a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
        m_tools->addAction(a);
        return a;
    };
    action("ulozitsestavua", [this] { save(); })->setShortcut(QKeySequence::Save);
    action("ulozitjakoa", [this] { saveAs(); });
    m_tools->addSeparator();
    // Undo, redo and remove are kept as members so updateActions can enable and disable them.
    m_undo = action("zpeta", [this] { m_editor.undo(); });
    m_undo->setShortcut(QKeySequence::Undo);
    m_redo = action("znovua", [this] { m_editor.redo(); });
    m_redo->setShortcut(QKeySequence::Redo);
    m_tools->addSeparator();

    // Adding a band or an object: each kind an entry of the button's menu.
    auto *bandMenu = new QMenu(this);
    bandMenu->setObjectName(QStringLiteral("pridatpasmenu"));
    for (const auto &[kind, caption] : bandKinds) {
        // Entries start without text; buildCaptions finds each one by its "pas" plus kind-name
        // object name and sets the caption.
        QAction *a = bandMenu->addAction(QString());
        a->setObjectName(QStringLiteral("pas") + ReportTemplate::bandKindName(kind));
        // The kind is copied into a plain local so the lambda can capture it by value.
        const Band::Kind k = kind;
        connect(a, &QAction::triggered, this, [this, k] { m_editor.addBand(k); });
    }
    auto *addBand = new QAction(this);
    addBand->setObjectName(QStringLiteral("pridatpasa"));
    addBand->setMenu(bandMenu);
    m_tools->addAction(addBand);
    // Instant popup makes a click on the button open the menu, since the action itself has no
    // handler.
    qobject_cast<QToolButton *>(m_tools->widgetForAction(addBand))->setPopupMode(QToolButton::InstantPopup);

    auto *objectMenu = new QMenu(this);
    objectMenu->setObjectName(QStringLiteral("pridatobjektmenu"));
    for (const auto &[kind, caption] : objectKinds) {
        QAction *a = objectMenu->addAction(QString());
        a->setObjectName(QStringLiteral("objekt%1").arg(int(kind)));
        const ReportObject::Kind k = kind;
        connect(a, &QAction::triggered, this, [this, k] {
            // The new object goes into the selected band, or into band 0 when nothing is selected;
            // updateActions disables this menu while there are no bands.
            const int band = std::max(0, m_editor.selection().band);
            m_editor.addObject(band, k);
        });
    }
    m_addObject = new QAction(this);
    m_addObject->setObjectName(QStringLiteral("pridatobjekta"));
    m_addObject->setMenu(objectMenu);
    m_tools->addAction(m_addObject);
    qobject_cast<QToolButton *>(m_tools->widgetForAction(m_addObject))->setPopupMode(QToolButton::InstantPopup);
    m_remove = action("odstranita", [this] { m_editor.removeSelected(); });

    auto *split = new QSplitter(this);
    outer->addWidget(split, 1);

    m_tree = new QTreeWidget(split);
    m_tree->setObjectName(QStringLiteral("designertree"));
    m_tree->setColumnCount(1);
    // A child item selects an object, identified by its parent's index and its own index; a
    // top-level item selects only a band.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!item)
            return;
        if (QTreeWidgetItem *parent = item->parent())
            m_editor.select(m_tree->indexOfTopLevelItem(parent), parent->indexOfChild(item));
        else
            m_editor.select(m_tree->indexOfTopLevelItem(item));
    });

    m_tabs = new QTabWidget(split);
    m_tabs->setObjectName(QStringLiteral("designertabs"));
    // Created without a parent; setWidget makes the scroll area its owner.
    m_canvas = new DesignerCanvas(m_editor);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("designerpage"));
    m_scroll->setWidget(m_canvas);
    // The canvas keeps the size it derives from its own hint instead of being stretched to the
    // viewport.
    m_scroll->setWidgetResizable(false);
    // The page fits the pane's width: a scroll bar that came and went with the height would
    // change that width and the fit with it.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Viewport resizes are watched so the page scale follows the pane's width.
    m_scroll->viewport()->installEventFilter(this);
    m_tabs->addTab(m_scroll, QString());

    auto *xmlPage = new QWidget;
    xmlPage->setObjectName(QStringLiteral("designerxml"));
    auto *xmlLayout = new QVBoxLayout(xmlPage);
    m_xml = new QPlainTextEdit(xmlPage);
    m_xml->setObjectName(QStringLiteral("xmlm"));
    m_xml->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_xml->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    xmlLayout->addWidget(m_xml);
    auto *applyXmlButton = new QPushButton(xmlPage);
    applyXmlButton->setObjectName(QStringLiteral("pouzitxmlb"));
    connect(applyXmlButton, &QPushButton::clicked, this, &DesignerWindow::applyXml);
    xmlLayout->addWidget(applyXmlButton, 0, Qt::AlignRight);
    m_tabs->addTab(xmlPage, QString());

    m_previewPage = new QWidget;
    m_previewPage->setObjectName(QStringLiteral("designerpreview"));
    new QVBoxLayout(m_previewPage);
    m_tabs->addTab(m_previewPage, QString());
    // Switching tabs reloads the XML text from the editor or repaints the preview, so neither
    // shows an older template.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        if (m_tabs->currentWidget() == m_xml->parentWidget())
            m_xml->setPlainText(QString::fromUtf8(m_editor.xml()));
        else if (m_tabs->currentWidget() == m_previewPage)
            refreshPreview();
    });

    // The property panel: the selected object's, or the selected band's.
    auto *side = new QWidget(split);
    auto *sideLayout = new QVBoxLayout(side);
    m_properties = new QStackedWidget(side);
    m_properties->setObjectName(QStringLiteral("vlastnosti"));
    sideLayout->addWidget(m_properties);
    // Shown when nothing is selected.
    m_emptyPage = new QWidget;
    m_properties->addWidget(m_emptyPage);

    m_objectPage = new QWidget;
    auto *form = new QFormLayout(m_objectPage);
    auto row = [&](QWidget *input, const char *labelName) {
        auto *label = new QLabel(m_objectPage);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setBuddy(input);
        form->addRow(label, input);
    };
    m_x = millimetres(m_objectPage, "xe");
    m_y = millimetres(m_objectPage, "ye");
    m_width = millimetres(m_objectPage, "sirkae");
    m_height = millimetres(m_objectPage, "vyskae");
    m_width->setMinimum(0);
    m_height->setMinimum(0);
    // Any one box change sends all four values as a new rectangle.
    for (QDoubleSpinBox *box : {m_x, m_y, m_width, m_height})
        connect(box, &QDoubleSpinBox::valueChanged, this, &DesignerWindow::applyGeometry);
    row(m_x, "xl");
    row(m_y, "yl");
    row(m_width, "sirkal");
    row(m_height, "vyskal");
    m_fontFamily = new QFontComboBox(m_objectPage);
    m_fontFamily->setObjectName(QStringLiteral("pismocb"));
    connect(m_fontFamily, &QFontComboBox::currentFontChanged, this, &DesignerWindow::applyFont);
    row(m_fontFamily, "pismol");
    m_fontSize = new QDoubleSpinBox(m_objectPage);
    m_fontSize->setObjectName(QStringLiteral("velikoste"));
    // Range 0 to 200 with one decimal place; applyFont stores 0 when the size equals the
    // template's own size.
    m_fontSize->setRange(0, 200);
    m_fontSize->setDecimals(1);
    m_fontSize->setKeyboardTracking(false);
    connect(m_fontSize, &QDoubleSpinBox::valueChanged, this, &DesignerWindow::applyFont);
    row(m_fontSize, "velikostl");
    // Creates a named check box whose toggles call the given apply slot.
    auto check = [&](const char *name, void (DesignerWindow::*apply)()) {
        auto *box = new QCheckBox(m_objectPage);
        box->setObjectName(QString::fromLatin1(name));
        connect(box, &QCheckBox::toggled, this, apply);
        return box;
    };
    m_bold = check("tucnechb", &DesignerWindow::applyFont);
    m_italic = check("kurzivachb", &DesignerWindow::applyFont);
    m_underline = check("podtrzenechb", &DesignerWindow::applyFont);
    auto *styles = new QHBoxLayout;
    styles->addWidget(m_bold);
    styles->addWidget(m_italic);
    styles->addWidget(m_underline);
    form->addRow(styles);
    // Creates a named combo with the given number of empty items, captioned later by
    // buildCaptions.
    auto combo = [&](const char *name, int items, void (DesignerWindow::*apply)()) {
        auto *box = new QComboBox(m_objectPage);
        box->setObjectName(QString::fromLatin1(name));
        for (int i = 0; i < items; ++i)
            box->addItem(QString());
        connect(box, &QComboBox::currentIndexChanged, this, apply);
        return box;
    };
    // Item counts must equal the sizes of horizontalAlignments (4) and verticalAlignments (3).
    m_horizontal = combo("vodorovnecb", 4, &DesignerWindow::applyAlignment);
    m_vertical = combo("svislecb", 3, &DesignerWindow::applyAlignment);
    row(m_horizontal, "vodorovnel");
    row(m_vertical, "svislel");
    m_frameLeft = check("ramecekvlevochb", &DesignerWindow::applyFrame);
    m_frameTop = check("rameceknahorechb", &DesignerWindow::applyFrame);
    m_frameRight = check("ramecekvpravochb", &DesignerWindow::applyFrame);
    m_frameBottom = check("ramecekdolechb", &DesignerWindow::applyFrame);
    auto *frames = new QHBoxLayout;
    for (QCheckBox *box : {m_frameLeft, m_frameTop, m_frameRight, m_frameBottom})
        frames->addWidget(box);
    auto *framesLabel = new QLabel(m_objectPage);
    framesLabel->setObjectName(QStringLiteral("rameceklabel"));
    form->addRow(framesLabel, frames);
    m_format = combo("formatcb", 6, &DesignerWindow::applyFormat);
    row(m_format, "formatl");
    m_decimals = new QSpinBox(m_objectPage);
    m_decimals->setObjectName(QStringLiteral("desetinnaspine"));
    m_decimals->setRange(-1, 10);
    m_decimals->setKeyboardTracking(false);
    connect(m_decimals, &QSpinBox::valueChanged, this, &DesignerWindow::applyFormat);
    row(m_decimals, "desetinnal");
    m_expression = new QLineEdit(m_objectPage);
    m_expression->setObjectName(QStringLiteral("vyraze"));
    // The expression is committed on Enter or focus loss, not on each keystroke.
    connect(m_expression, &QLineEdit::editingFinished, this, &DesignerWindow::applyExpression);
    row(m_expression, "vyrazl");
    // Wrap and grow share applyExpression, so toggling either also commits the current expression
    // text.
    m_wordWrap = check("zalamovatchb", &DesignerWindow::applyExpression);
    m_canGrow = check("zvetsovatchb", &DesignerWindow::applyExpression);
    auto *flow = new QHBoxLayout;
    flow->addWidget(m_wordWrap);
    flow->addWidget(m_canGrow);
    form->addRow(flow);
    m_properties->addWidget(m_objectPage);

    m_bandPage = new QWidget;
    auto *bandForm = new QFormLayout(m_bandPage);
    auto bandRow = [&](QWidget *input, const char *labelName) {
        auto *label = new QLabel(m_bandPage);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setBuddy(input);
        bandForm->addRow(label, input);
    };
    m_bandHeight = millimetres(m_bandPage, "vyskapasue");
    // Band heights start at 1 mm, matching the minimum that bandArea draws.
    m_bandHeight->setMinimum(1);
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this, &DesignerWindow::applyBand);
    bandRow(m_bandHeight, "vyskapasul");
    m_bandDataset = new QComboBox(m_bandPage);
    m_bandDataset->setObjectName(QStringLiteral("datovasadacb"));
    m_bandDataset->setEditable(true);
    // The combo is editable, so each typed character emits currentTextChanged and calls applyBand.
    connect(m_bandDataset, &QComboBox::currentTextChanged, this, &DesignerWindow::applyBand);
    bandRow(m_bandDataset, "datovasadal");
    m_bandCondition = new QLineEdit(m_bandPage);
    m_bandCondition->setObjectName(QStringLiteral("podminkae"));
    connect(m_bandCondition, &QLineEdit::editingFinished, this, &DesignerWindow::applyBand);
    bandRow(m_bandCondition, "podminkal");
    m_properties->addWidget(m_bandPage);

    // The picker: dataset fields and the program's variables, put into the selected text.
    auto *pickerLabel = new QLabel(side);
    pickerLabel->setObjectName(QStringLiteral("polel"));
    m_picker = new QComboBox(side);
    m_picker->setObjectName(QStringLiteral("polecb"));
    pickerLabel->setBuddy(m_picker);
    m_insert = new QPushButton(side);
    m_insert->setObjectName(QStringLiteral("vlozitb"));
    connect(m_insert, &QPushButton::clicked, this, &DesignerWindow::insertPicked);
    sideLayout->addWidget(pickerLabel);
    sideLayout->addWidget(m_picker);
    sideLayout->addWidget(m_insert);
    sideLayout->addStretch();

    // Tree, tabs and side panel share extra width in a 1:4:1 ratio, starting at 220, 700 and 280
    // pixels.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 4);
    split->setStretchFactor(2, 1);
    split->setSizes({220, 700, 280});
}

void DesignerWindow::buildCaptions()
{
    CaptionSet &c = CaptionSet::following(this, windowName, m_ctx.languages);
    // Kept so openTemplate and saveAs can apply the captions again, which rebuilds the title.
    m_captions = &c;
    // The title gets " - " and the editor's path appended when a path is set; the plain caption is
    // also stored as the designTitle property.
    c.add(windowName, cs("návrh tiskové sestavy"), [this](const QString &text) {
        setProperty("designTitle", CaptionSet::plain(text));
        const QString file = m_editor.path().isEmpty() ? QString() : QStringLiteral(" - ") + m_editor.path();
        setWindowTitle(CaptionSet::plain(text) + file);
    });
    const std::pair<const char *, const char *> actions[] = {
        {"ulozitsestavua", "&uložit"}, {"ulozitjakoa", "uložit &jako"}, {"zpeta", "&zpět"},
        {"znovua", "z&novu"},          {"pridatpasa", "přidat &pás"},   {"pridatobjekta", "přidat &objekt"},
        {"odstranita", "&odstranit"},
    };
    // Tool buttons show their action's text, which a screen reader reads too.
    for (const auto &[name, design] : actions)
        c.add(findChild<QAction *>(QString::fromLatin1(name)), cs(design));
    // Band and object entries are found by the same object names that build gave them.
    for (const auto &[kind, design] : bandKinds)
        c.add(findChild<QAction *>(QStringLiteral("pas") + ReportTemplate::bandKindName(kind)), cs(design));
    for (const auto &[kind, design] : objectKinds)
        c.add(findChild<QAction *>(QStringLiteral("objekt%1").arg(int(kind))), cs(design));
    c.addTab(m_tabs, m_scroll, cs("&návrh"));
    c.addTab(m_tabs, m_xml->parentWidget(), cs("&XML"));
    c.addTab(m_tabs, m_previewPage, cs("ná&hled"));
    c.add(findChild<QPushButton *>(QStringLiteral("pouzitxmlb")), cs("&použít XML"));
    c.add(m_insert, cs("&vložit"));
    const std::pair<const char *, const char *> labels[] = {
        {"xl", "x [mm]"},           {"yl", "y [mm]"},
        {"sirkal", "šířka [mm]"},   {"vyskal", "výška [mm]"},
        {"pismol", "písmo"},        {"velikostl", "velikost [pt]"},
        {"vodorovnel", "vodorovně"}, {"svislel", "svisle"},
        {"rameceklabel", "rámeček"}, {"formatl", "formát"},
        {"desetinnal", "desetinná místa"}, {"vyrazl", "výraz"},
        {"vyskapasul", "výška pásu [mm]"}, {"datovasadal", "datová sada"},
        {"podminkal", "podmínka skupiny"}, {"polel", "pole a proměnné"},
    };
    for (const auto &[name, design] : labels)
        c.add(findChild<QLabel *>(QString::fromLatin1(name)), cs(design));
    const std::pair<QCheckBox *, const char *> checks[] = {
        {m_bold, "tučné"},           {m_italic, "kurzíva"},        {m_underline, "podtržené"},
        {m_frameLeft, "vlevo"},      {m_frameTop, "nahoře"},       {m_frameRight, "vpravo"},
        {m_frameBottom, "dole"},     {m_wordWrap, "zalamovat"},    {m_canGrow, "zvětšovat"},
    };
    for (const auto &[box, design] : checks)
        c.add(box, cs(design));
    // Each combo item is registered under the combo's object name with key itemN, and its callback
    // sets the text of that index.
    auto items = [&c](QComboBox *box, std::initializer_list<const char *> designs) {
        int i = 0;
        for (const char *design : designs) {
            c.add(box->objectName(), cs(design), [box, i](const QString &t) { box->setItemText(i, CaptionSet::plain(t)); },
                  QStringLiteral("item%1").arg(i));
            ++i;
        }
    };
    items(m_horizontal, {"vlevo", "na střed", "vpravo", "do bloku"});
    items(m_vertical, {"nahoru", "na střed", "dolů"});
    items(m_format, {"automaticky", "text", "číslo", "datum", "čas", "datum a čas"});
    // The tree's caption sets both its header and its accessible name.
    c.add(QStringLiteral("designertree"), cs("pásy a objekty"),
          [this](const QString &t) {
              m_tree->setHeaderLabel(CaptionSet::plain(t));
              m_tree->setAccessibleName(CaptionSet::plain(t));
          },
          QStringLiteral("header"));
    c.apply(m_ctx.languages);
}

void DesignerWindow::setPreviewPane(QWidget *pane, PreviewPainter painter)
{
    // The pane goes into the preview tab's layout; refreshPreview later calls the painter with the
    // current report and request.
    m_previewPage->layout()->addWidget(pane);
    m_previewPainter = std::move(painter);
}

bool DesignerWindow::openTemplate(const ReportRequest &request)
{
    // The request is stored first because fillPicker and refreshPreview read it.
    m_request = request;
    const QString path = request.templatePath;
    if (QFileInfo::exists(path)) {
        QString error;
        // A load failure reports the path and error and returns false without showing the window.
        if (!m_editor.load(path, &error)) {
            const Lexicon &lex = m_ctx.lexicon;
            m_ctx.prompter.error(lex(Message::ErrorCaption), lex(PrintingMessage::NoTemplateFile) + u' ' + path + QStringLiteral(" (") + error + u')');
            return false;
        }
    } else {
        // A missing file starts a blank template named after the file; the path is kept so save
        // can write to it.
        ReportTemplate blank = ReportTemplate::blank();
        blank.name = QFileInfo(path).fileName();
        m_editor.reset(blank, path);
    }
    m_captions->apply(m_ctx.languages); // the title names the file
    fillPicker();
    m_tabs->setCurrentWidget(m_scroll);
    // The window is fitted to the screen before showing, and the canvas is fitted after showing,
    // once the viewport has been laid out; later viewport resizes refit it through eventFilter.
    fitIntoScreen(this);
    show();
    raise();
    fitCanvasToPane();
    return true;
}

void DesignerWindow::fitCanvasToPane()
{
    m_canvas->fitWidth(m_scroll->viewport()->width());
}

bool DesignerWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Resize events are only observed; the base result is returned, so the event is not consumed.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        fitCanvasToPane();
    return QDialog::eventFilter(watched, event);
}

void DesignerWindow::fillPicker()
{
    m_picker->clear();
    // Fields are listed only while the database is open. Datasets without a statement are skipped,
    // and one that throws DbError adds no fields. A dataset "orders" with field "total" gives the
    // entry [orders."total"].
    if (m_ctx.db.isOpen()) {
        ReportFeed feed(m_ctx.db);
        for (const auto &[name, source] : m_request.namedDatasets()) {
            if (source.statement.isEmpty())
                continue;
            try {
                for (const QString &field : feed.fieldsOf(source))
                    m_picker->addItem(QStringLiteral("[%1.\"%2\"]").arg(name, field));
            } catch (const DbError &) {
                // A dataset the database cannot read now offers no fields.
            }
        }
    }
    // The built-in names are always offered, even without a database.
    for (const char *name : builtInNames)
        m_picker->addItem(QString::fromLatin1(name));
    // The dataset combo lists the request's datasets followed by the template's own.
    QStringList datasets;
    for (const auto &[name, source] : m_request.namedDatasets())
        datasets << name;
    for (const TemplateDataset &own : m_editor.report().datasets)
        datasets << own.name;
    // Blocked so refilling does not reach applyBand, and the typed text is restored afterwards
    // because clear empties it.
    const QSignalBlocker block(m_bandDataset);
    const QString current = m_bandDataset->currentText();
    m_bandDataset->clear();
    m_bandDataset->addItems(datasets);
    m_bandDataset->setEditText(current);
}

void DesignerWindow::fillTree()
{
    const QSignalBlocker block(m_tree);
    m_tree->clear();
    const ReportTemplate &report = m_editor.report();
    for (const Band &band : report.bands) {
        QString caption = ReportTemplate::bandKindName(band.kind);
        // A band named differently from its kind shows as "name (kind)".
        if (!band.name.isEmpty() && band.name != caption)
            caption = band.name + QStringLiteral(" (") + caption + u')';
        if (!band.dataset.isEmpty())
            caption += QStringLiteral(": ") + band.dataset;
        auto *item = new QTreeWidgetItem(m_tree, {caption});
        for (const ReportObject &object : band.objects) {
            QString text = object.name;
            if (!object.text.isEmpty())
                text += QStringLiteral(" - ") + object.text.left(40);
            new QTreeWidgetItem(item, {text});
        }
    }
    m_tree->expandAll();
    // The tree is rebuilt from scratch, so the current item is set again from the editor's
    // selection while signals are still blocked.
    const TemplateEditor::Selection s = m_editor.selection();
    if (s.band >= 0 && s.band < m_tree->topLevelItemCount()) {
        QTreeWidgetItem *item = m_tree->topLevelItem(s.band);
        m_tree->setCurrentItem(s.object >= 0 && s.object < item->childCount() ? item->child(s.object) : item);
    }
}

void DesignerWindow::fillProperties()
{
    // While set, every apply slot returns at once, so loading values into widgets creates no
    // editor steps.
    m_filling = true;
    if (const ReportObject *o = m_editor.selectedObject()) {
        m_properties->setCurrentWidget(m_objectPage);
        m_x->setValue(o->rect.x());
        m_y->setValue(o->rect.y());
        m_width->setValue(o->rect.width());
        m_height->setValue(o->rect.height());
        // The family and size shown are the object's font laid over the template's font, so unset
        // values show the template's.
        const FontSpec font = o->font.over(m_editor.report().font);
        m_fontFamily->setCurrentFont(QFont(font.family));
        m_fontSize->setValue(font.size);
        m_bold->setChecked(o->font.bold);
        m_italic->setChecked(o->font.italic);
        m_underline->setChecked(o->font.underline);
        // The alignment is split by mask into a horizontal and a vertical part, and each part is
        // looked up in its own table.
        m_horizontal->setCurrentIndex(indexIn(horizontalAlignments, Qt::Alignment(o->alignment & Qt::AlignHorizontal_Mask)));
        m_vertical->setCurrentIndex(indexIn(verticalAlignments, Qt::Alignment(o->alignment & Qt::AlignVertical_Mask)));
        m_frameLeft->setChecked(o->frame & ReportObject::Left);
        m_frameTop->setChecked(o->frame & ReportObject::Top);
        m_frameRight->setChecked(o->frame & ReportObject::Right);
        m_frameBottom->setChecked(o->frame & ReportObject::Bottom);
        m_format->setCurrentIndex(indexIn(formatKinds, o->format.kind));
        m_decimals->setValue(o->format.decimals);
        m_expression->setText(o->text);
        m_wordWrap->setChecked(o->wordWrap);
        m_canGrow->setChecked(o->canGrow);
    } else if (const Band *b = m_editor.selectedBand()) {
        m_properties->setCurrentWidget(m_bandPage);
        m_bandHeight->setValue(b->height);
        m_bandDataset->setEditText(b->dataset);
        m_bandCondition->setText(b->condition);
    } else {
        m_properties->setCurrentWidget(m_emptyPage);
    }
    m_filling = false;
}

void DesignerWindow::updateActions()
{
    m_undo->setEnabled(m_editor.canUndo());
    m_redo->setEnabled(m_editor.canRedo());
    // Remove is enabled whenever selectedBand returns non-null; Insert needs a selected object.
    m_remove->setEnabled(m_editor.selectedBand());
    m_addObject->setEnabled(!m_editor.report().bands.isEmpty());
    m_insert->setEnabled(m_editor.selectedObject());
}

void DesignerWindow::applyGeometry()
{
    if (m_filling)
        return;
    const TemplateEditor::Selection s = m_editor.selection();
    // The four boxes are combined into one rectangle, so a single change applies all four values.
    m_editor.setObjectRect(s.band, s.object, QRectF(m_x->value(), m_y->value(), m_width->value(), m_height->value()));
}

void DesignerWindow::applyFont()
{
    if (m_filling)
        return;
    const TemplateEditor::Selection s = m_editor.selection();
    const FontSpec fallback = m_editor.report().font;
    const QString family = m_fontFamily->currentFont().family();
    const double size = m_fontSize->value();
    const bool bold = m_bold->isChecked(), italic = m_italic->isChecked(), underline = m_underline->isChecked();
    m_editor.changeObject(s.band, s.object, [&](ReportObject &o) {
        // What equals the template's own font stays unset, so it follows that font.
        o.font.family = family == fallback.family ? QString() : family;
        // With a template size of 10, entering 10 stores 0 and entering 12 stores 12.
        o.font.size = size == fallback.size ? 0 : size;
        o.font.bold = bold;
        o.font.italic = italic;
        o.font.underline = underline;
    });
}

void DesignerWindow::applyAlignment()
{
    if (m_filling)
        return;
    const TemplateEditor::Selection s = m_editor.selection();
    // max guards against index -1 from a combo with no current item.
    const Qt::Alignment alignment = horizontalAlignments[std::max(0, m_horizontal->currentIndex())]
                                    | verticalAlignments[std::max(0, m_vertical->currentIndex())];
    m_editor.changeObject(s.band, s.object, [&](ReportObject &o) { o.alignment = alignment; });
}

void DesignerWindow::applyFrame()
{
    if (m_filling)
        return;
    const TemplateEditor::Selection s = m_editor.selection();
    // The frame value is rebuilt from all four boxes, so each toggle writes the whole set.
    int frame = 0;
    if (m_frameLeft->isChecked())
        frame |= ReportObject::Left;
    if (m_frameTop->isChecked())
        frame |= ReportObject::Top;
    if (m_frameRight->isChecked())
        frame |= ReportObject::Right;
    if (m_frameBottom->isChecked())
        frame |= ReportObject::Bottom;
    m_editor.changeObject(s.band, s.object, [&](ReportObject &o) { o.frame = frame; });
}

void DesignerWindow::applyFormat()
{
    if (m_filling)
        return;
    const TemplateEditor::Selection s = m_editor.selection();
    const DisplayFormat::Kind kind = formatKinds[std::max(0, m_format->currentIndex())];
    const int decimals = m_decimals->value();
    m_editor.changeObject(s.band, s.object, [&](ReportObject &o) {
        o.format.kind = kind;
        o.format.decimals = decimals;
    });
}

void DesignerWindow::applyExpression()
{
    if (m_filling)
        return;
    const TemplateEditor::Selection s = m_editor.selection();
    const QString text = m_expression->text();
    const bool wrap = m_wordWrap->isChecked(), grow = m_canGrow->isChecked();
    m_editor.changeObject(s.band, s.object, [&](ReportObject &o) {
        o.text = text;
        o.wordWrap = wrap;
        o.canGrow = grow;
    });
}

void DesignerWindow::applyBand()
{
    if (m_filling)
        return;
    const double height = m_bandHeight->value();
    // The dataset name is trimmed, so surrounding spaces are not stored.
    const QString dataset = m_bandDataset->currentText().trimmed();
    const QString condition = m_bandCondition->text();
    m_editor.changeBand(m_editor.selection().band, [&](Band &b) {
        b.height = height;
        b.dataset = dataset;
        b.condition = condition;
    });
}

void DesignerWindow::insertPicked()
{
    // The picker has no current item when it is empty.
    if (m_picker->currentIndex() < 0)
        return;
    m_editor.insertIntoSelected(m_picker->currentText());
}

void DesignerWindow::applyXml()
{
    QString error;
    // A rejected XML shows the parser's error message.
    if (!m_editor.setXml(m_xml->toPlainText().toUtf8(), &error)) {
        const Lexicon &lex = m_ctx.lexicon;
        m_ctx.prompter.error(lex(Message::ErrorCaption), lex(PrintingMessage::XmlNotATemplate) + u' ' + error);
    }
}

void DesignerWindow::refreshPreview()
{
    // Without a painter set through setPreviewPane, the preview stays as it is.
    if (m_previewPainter)
        m_previewPainter(m_editor.report(), m_request);
}

bool DesignerWindow::save()
{
    // A template that has no path yet goes through saveAs.
    if (m_editor.path().isEmpty())
        return saveAs();
    QString error;
    if (!m_editor.save(m_editor.path(), &error)) {
        const Lexicon &lex = m_ctx.lexicon;
        m_ctx.prompter.error(lex(Message::ErrorCaption),
                             lex(PrintingMessage::SaveTemplateFailed) + u' ' + m_editor.path() + QStringLiteral(" (") + error + u')');
        return false;
    }
    return true;
}

bool DesignerWindow::saveAs()
{
    const Lexicon &lex = m_ctx.lexicon;
    const std::optional<QString> chosen =
        m_ctx.prompter.saveFile(lex(PrintingMessage::TemplateFiles), m_editor.path(),
                                lex(PrintingMessage::TemplateFiles) + QStringLiteral(" (*.fr3)"));
    if (!chosen)
        return false;
    QString path = *chosen;
    // A name without a suffix gets .fr3, e.g. "invoice" becomes "invoice.fr3"; any other suffix is
    // kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".fr3");
    QString error;
    if (!m_editor.save(path, &error)) {
        m_ctx.prompter.error(lex(Message::ErrorCaption),
                             lex(PrintingMessage::SaveTemplateFailed) + u' ' + path + QStringLiteral(" (") + error + u')');
        return false;
    }
    // The captions are applied again so the title is rebuilt from m_editor.path().
    m_captions->apply(m_ctx.languages);
    return true;
}

void DesignerWindow::reject()
{
    constexpr int yes = 215;  // "&ano"
    constexpr int no = 216;   // "&ne"
    constexpr int back = 315; // "&zpět"
    if (m_editor.isModified()) {
        const Lexicon &lex = m_ctx.lexicon;
        const std::optional<int> answer =
            m_ctx.prompter.choose(lex(Message::QuestionCaption), lex(PrintingMessage::SaveChanges), {lex(yes), lex(no), lex(back)});
        // Answers are indexed 0, 1 and 2 for the three buttons. A dismissed prompt or answer 2
        // keeps the window open; answer 0 saves and stays open if saving fails; answer 1 closes
        // without saving.
        if (!answer || *answer == 2 || (*answer == 0 && !save()))
            return;
    }
    QDialog::reject();
}
