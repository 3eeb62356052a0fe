#pragma once

#include "base/ui/captionset.h"
#include "reports/reportrequest.h"
#include "reports/templateeditor.h"

#include <QDialog>
#include <functional>

struct AppContext;
class DesignerCanvas;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QTreeWidget;

// The report designer: a template's bands and objects as a tree, the page where they are
// selected, moved and resized with the mouse and the arrow keys, a property panel (position,
// size, font, alignment, frame, format, expression), a picker that inserts dataset fields and
// variables, adding and removing bands and objects, undo and redo, a live preview on the
// current data, the template's XML, and save and save as.
class DesignerWindow : public QDialog
{
    Q_OBJECT
public:
    explicit DesignerWindow(AppContext &context, QWidget *parent = nullptr);

    // Draws the preview of a template into the preview page; set by whoever owns the engine.
    using PreviewPainter = std::function<void(const ReportTemplate &report, const ReportRequest &request)>;
    void setPreviewPane(QWidget *pane, PreviewPainter painter);

    // Opens the request's template (a file that does not exist yet starts blank) with the
    // request's datasets for the picker and the preview, and shows the window. False, showing
    // the reason, when the file is no template.
    bool openTemplate(const ReportRequest &request);

    TemplateEditor &editor() { return m_editor; }
    DesignerCanvas *canvas() const { return m_canvas; }

    // Handlers, by what they do.
    bool save();
    bool saveAs();
    void applyXml();
    void insertPicked();
    void refreshPreview();

    // Escape and the close box both end here: with unsaved changes the person is asked to
    // save them, drop them, or go back to editing.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The page as wide as the design pane shows it, so no part of a band lies beyond the pane.
    void fitCanvasToPane();
    void build();
    void buildCaptions();
    void fillTree();
    void fillProperties();
    void fillPicker();
    void updateActions();
    // Properties typed into the panel reach the selected object or band.
    void applyGeometry();
    void applyFont();
    void applyAlignment();
    void applyFrame();
    void applyFormat();
    void applyExpression();
    void applyBand();

    AppContext &m_ctx;
    TemplateEditor m_editor;
    ReportRequest m_request;
    CaptionSet *m_captions = nullptr;
    PreviewPainter m_previewPainter;
    bool m_filling = false; // controls being filled from the template: no edits from them

    QToolBar *m_tools = nullptr;
    QAction *m_undo = nullptr, *m_redo = nullptr, *m_remove = nullptr, *m_addObject = nullptr;
    QTreeWidget *m_tree = nullptr;
    QTabWidget *m_tabs = nullptr;
    QScrollArea *m_scroll = nullptr;
    DesignerCanvas *m_canvas = nullptr;
    QPlainTextEdit *m_xml = nullptr;
    QWidget *m_previewPage = nullptr;
    QStackedWidget *m_properties = nullptr;
    QWidget *m_objectPage = nullptr, *m_bandPage = nullptr, *m_emptyPage = nullptr;
    QDoubleSpinBox *m_x = nullptr, *m_y = nullptr, *m_width = nullptr, *m_height = nullptr;
    QFontComboBox *m_fontFamily = nullptr;
    QDoubleSpinBox *m_fontSize = nullptr;
    QCheckBox *m_bold = nullptr, *m_italic = nullptr, *m_underline = nullptr;
    QComboBox *m_horizontal = nullptr, *m_vertical = nullptr;
    QCheckBox *m_frameLeft = nullptr, *m_frameTop = nullptr, *m_frameRight = nullptr, *m_frameBottom = nullptr;
    QComboBox *m_format = nullptr;
    QSpinBox *m_decimals = nullptr;
    QLineEdit *m_expression = nullptr;
    QCheckBox *m_wordWrap = nullptr, *m_canGrow = nullptr;
    QDoubleSpinBox *m_bandHeight = nullptr;
    QComboBox *m_bandDataset = nullptr;
    QLineEdit *m_bandCondition = nullptr;
    QComboBox *m_picker = nullptr;
    QPushButton *m_insert = nullptr;
};
