/*
 * Draws a report template's bands stacked top to bottom, each under a caption strip, with their
 * objects scaled from millimetres to pixels, and turns mouse and key input into edits on the
 * TemplateEditor it holds by reference. All geometry is worked out on demand from the editor's
 * current report and m_scale: bandArea walks the bands adding up heights, objectArea offsets
 * inside a band, and sizeHint, hit and paintEvent reuse both. During a drag the provisional
 * rectangle lives only in m_dragRect, which paintEvent shows, and the editor receives it on
 * release. The editor's changed and selectionChanged signals drive relayout and repaint.
 */
#include "reports/ui/designercanvas.h"

#include "reports/templateeditor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

DesignerCanvas::DesignerCanvas(TemplateEditor &editor, QWidget *parent) : QWidget(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("designercanvas"));
    // Strong focus lets the canvas take focus by click or Tab, so the arrow and Delete keys reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // With tracking on, move events also arrive with no button held; mouseMoveEvent ignores them
    // unless a drag is running.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xd8, 0xd8, 0xd8));
    setPalette(p);
    // The canvas sizes itself from its own hint rather than from a layout, so any template change
    // recomputes that hint and applies it before repainting.
    connect(&m_editor, &TemplateEditor::changed, this, [this] {
        updateGeometry();
        resize(sizeHint());
        update();
    });
    // A new selection only moves the highlight, so a repaint is enough; qOverload picks the
    // argument-free update overload.
    connect(&m_editor, &TemplateEditor::selectionChanged, this, qOverload<>(&QWidget::update));
}

void DesignerCanvas::setScale(double pixelsPerMm)
{
    // Clamped to 1..16 pixels per millimetre, e.g. a requested 0.5 becomes 1 and 20 becomes 16.
    m_scale = std::clamp(pixelsPerMm, 1.0, 16.0);
    updateGeometry();
    resize(sizeHint());
    update();
}

void DesignerCanvas::fitWidth(int pixels)
{
    const double pageWidth = m_editor.report().page.printableWidth();
    // Leaves a margin on both sides: an 800 px viewport and a 190 mm printable width give (800 -
    // 24) / 190 ≈ 4.08 px/mm. A zero page width or a viewport narrower than the margins leaves the
    // scale unchanged.
    const double room = pixels - 2 * margin;
    if (pageWidth > 0 && room > 0)
        setScale(room / pageWidth);
}

double DesignerCanvas::pageWidthPx() const
{
    return m_editor.report().page.printableWidth() * m_scale;
}

// Each band takes a caption strip, then its scaled height, then a 4 px gap. At scale 4 the first
// caption spans 12..28; a 20 mm band then covers y 28..108, and the next caption starts at 112. An
// index that matches no band returns a zero-height rectangle where a further band's area would
// begin, which sizeHint uses.
QRectF DesignerCanvas::bandArea(int band) const
{
    const auto &bands = m_editor.report().bands;
    double y = margin;
    for (int i = 0; i < bands.size(); ++i) {
        y += bandCaptionHeight;
        // Bands under 1 mm are drawn 1 mm high so they stay visible and clickable.
        const double height = std::max(1.0, bands[i].height) * m_scale;
        if (i == band)
            return QRectF(pageLeft(), y, pageWidthPx(), height);
        y += height + 4;
    }
    return QRectF(pageLeft(), y, pageWidthPx(), 0);
}

// The object's rectangle is stored in millimetres relative to its band's top left; band and object
// must be valid indices.
QRectF DesignerCanvas::objectArea(int band, int object) const
{
    const QRectF area = bandArea(band);
    const QRectF mm = m_editor.report().bands[band].objects[object].rect;
    QRectF r(area.left() + mm.x() * m_scale, area.top() + mm.y() * m_scale, mm.width() * m_scale,
             mm.height() * m_scale);
    if (r.height() < 2) // lines: thin, but still to be hit
        r.setHeight(2);
    return r;
}

QSize DesignerCanvas::sizeHint() const
{
    // Asking bandArea for one past the last band yields the bottom of the last band plus its 4 px
    // gap; a margin is added below that and on both sides of the page.
    const QRectF end = bandArea(int(m_editor.report().bands.size()));
    return QSize(int(pageWidthPx() + 2 * margin), int(end.top() + margin));
}

// Bands are tried in order and the first match wins. Within a band, objects are tried before the
// band itself, with 2 px of slack around each, so thin lines can be picked and an object wins over
// its band's background.
std::pair<int, int> DesignerCanvas::hit(const QPointF &point) const
{
    const auto &bands = m_editor.report().bands;
    for (int b = 0; b < bands.size(); ++b) {
        // The topmost object first: the last one drawn.
        for (int o = int(bands[b].objects.size()) - 1; o >= 0; --o)
            if (objectArea(b, o).adjusted(-2, -2, 2, 2).contains(point))
                return {b, o};
        QRectF area = bandArea(b);
        // The band's clickable area includes its caption strip above it.
        area.setTop(area.top() - bandCaptionHeight);
        if (area.contains(point))
            return {b, -1};
    }
    return {-1, -1};
}

void DesignerCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Antialiasing is off so 1 px lines and the grid stay sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
    const auto &report = m_editor.report();
    const TemplateEditor::Selection selected = m_editor.selection();
    for (int b = 0; b < report.bands.size(); ++b) {
        const Band &band = report.bands[b];
        const QRectF area = bandArea(b);
        // An unnamed band shows its kind's name, and a bound dataset is appended after a colon.
        QString caption = band.name.isEmpty() ? ReportTemplate::bandKindName(band.kind) : band.name;
        if (!band.dataset.isEmpty())
            caption += QStringLiteral(": ") + band.dataset;
        const QRectF captionArea(area.left(), area.top() - bandCaptionHeight, area.width(), bandCaptionHeight);
        // The caption is highlighted only when the band itself is selected, not one of its
        // objects.
        p.fillRect(captionArea, selected.band == b && selected.object < 0 ? QColor(0x9c, 0xc3, 0xe6) : QColor(0xc0, 0xc0, 0xc0));
        p.setPen(Qt::black);
        p.setFont(font()); // not the last object's
        p.drawText(captionArea.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, caption);
        p.fillRect(area, Qt::white);
        // A 5 mm grid to place by.
        p.setPen(QColor(0xee, 0xee, 0xee));
        // Vertical grid lines start at the band's left edge and repeat every 5 mm, e.g. every 20
        // px at scale 4.
        for (double x = area.left(); x < area.right(); x += 5 * m_scale)
            p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        for (int o = 0; o < band.objects.size(); ++o) {
            const ReportObject &object = band.objects[o];
            QRectF r = objectArea(b, o);
            const bool isSelected = selected.band == b && selected.object == o;
            // While dragging, the selected object is drawn where it would land, with the same 2 px
            // minimum height as objectArea.
            if (isSelected && m_drag != Drag::None)
                r = QRectF(area.left() + m_dragRect.x() * m_scale, area.top() + m_dragRect.y() * m_scale,
                           m_dragRect.width() * m_scale, std::max(2.0, m_dragRect.height() * m_scale));
            p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DotLine));
            // A line object is drawn only along the top edge of its rectangle.
            if (object.kind == ReportObject::Kind::Line) {
                p.setPen(QPen(Qt::black, 1));
                p.drawLine(r.topLeft(), QPointF(r.right(), r.top()));
            } else {
                if (!object.background.isEmpty())
                    p.fillRect(r, QColor(object.background));
                p.drawRect(r);
                QFont font(object.font.family.isEmpty() ? report.font.family : object.font.family);
                // Sizes are in the template's font unit. The object's own size is used if
                // positive, otherwise the report's. A size of 10 at scale 4 gives int(10 × 0.3528
                // × 4) = 14 pixels, and at least 1.
                font.setPixelSize(std::max(1, int((object.font.size > 0 ? object.font.size : report.font.size)
                                                  * 0.3528 * m_scale)));
                font.setBold(object.font.bold);
                font.setItalic(object.font.italic);
                font.setUnderline(object.font.underline);
                p.setFont(font);
                p.setPen(object.colour.isEmpty() ? QColor(Qt::black) : QColor(object.colour));
                // Without text, the object's name is shown so empty objects can still be told
                // apart.
                const QString shown = object.text.isEmpty() ? object.name : object.text;
                p.drawText(r.adjusted(1, 0, -1, 0), int(object.alignment) | (object.wordWrap ? Qt::TextWordWrap : 0), shown);
            }
            if (isSelected) {
                p.setPen(QPen(QColor(0x1e, 0x6f, 0xd9), 2));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r.adjusted(-1, -1, 1, 1));
                // The resize handle is a square centred on the bottom-right corner.
                p.fillRect(QRectF(r.right() - handle / 2, r.bottom() - handle / 2, handle, handle), QColor(0x1e, 0x6f, 0xd9));
            }
        }
    }
}

void DesignerCanvas::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const QPointF point = event->position();
    const auto [band, object] = hit(point);
    // The hit result goes to the editor unchanged, so a click on a margin or gap passes band -1
    // and object -1.
    m_editor.select(band, object);
    m_drag = Drag::None;
    // Only a left click on an object starts a drag; a click on a band or another button only
    // selects.
    if (event->button() != Qt::LeftButton || object < 0)
        return;
    const QRectF area = objectArea(band, object);
    // The grip area is 2 × handle pixels square, reaching handle pixels inside and outside the
    // bottom-right corner, so it covers the drawn handle with room to spare.
    const QRectF corner(area.right() - handle, area.bottom() - handle, 2 * handle, 2 * handle);
    m_drag = corner.contains(point) ? Drag::Resize : Drag::Move;
    m_pressPoint = point;
    // After selecting a valid object, selectedObject is relied on to be non-null here.
    m_startRect = m_editor.selectedObject()->rect;
    m_dragRect = m_startRect;
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag == Drag::None)
        return;
    // The mouse offset is converted to millimetres, e.g. 20 px at scale 4 is 5 mm. It is measured
    // from the press point, so errors do not add up over many moves.
    const QPointF delta = (event->position() - m_pressPoint) / m_scale;
    QRectF next = m_startRect;
    if (m_drag == Drag::Move)
        next.translate(delta);
    else
        next.setSize(QSizeF(m_startRect.width() + delta.x(), m_startRect.height() + delta.y()));
    // Each intermediate rectangle is snapped before being shown; the editor itself is untouched
    // until release.
    m_dragRect = TemplateEditor::snapped(next);
    update();
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent *)
{
    if (m_drag == Drag::None)
        return;
    // The drag ends before setObjectRect, so the repaint that the editor's change triggers draws
    // the stored rectangle rather than m_dragRect.
    m_drag = Drag::None;
    const TemplateEditor::Selection s = m_editor.selection();
    // A click without movement leaves the rectangle equal and adds no undo step.
    if (m_dragRect != m_startRect)
        m_editor.setObjectRect(s.band, s.object, m_dragRect);
    update();
}

void DesignerCanvas::keyPressEvent(QKeyEvent *event)
{
    // With Shift held, the arrow keys grow or shrink the selected object instead of moving it.
    const bool resize = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        m_editor.nudgeSelected(-1, 0, resize);
        break;
    case Qt::Key_Right:
        m_editor.nudgeSelected(1, 0, resize);
        break;
    case Qt::Key_Up:
        m_editor.nudgeSelected(0, -1, resize);
        break;
    case Qt::Key_Down:
        m_editor.nudgeSelected(0, 1, resize);
        break;
    case Qt::Key_Delete:
        m_editor.removeSelected();
        break;
    default:
        // Unhandled keys go to the base class so they can propagate to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}
