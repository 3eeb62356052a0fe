#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

class TemplateEditor;

// The designer's page: the bands one below the other at the width of the page, each with its
// objects. A click selects an object (or a band), a drag moves it, a drag on its lower right
// corner resizes it; the arrow keys move the selected object by 1 mm (with Shift they resize
// it) and Delete removes it. Every change snaps to whole millimetres and goes through the
// editor as one step.
class DesignerCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit DesignerCanvas(TemplateEditor &editor, QWidget *parent = nullptr);

    // Pixels per millimetre.
    double scale() const { return m_scale; }
    void setScale(double pixelsPerMm);
    // The scale at which the canvas, its margins included, is `pixels` wide.
    void fitWidth(int pixels);

    // Where a band's area starts and an object lies, in widget pixels.
    QRectF bandArea(int band) const;
    QRectF objectArea(int band, int object) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    static constexpr double bandCaptionHeight = 16; // pixels above each band's area
    static constexpr double margin = 12;
    static constexpr double handle = 7;             // the resize corner, pixels

    double pageLeft() const { return margin; }
    double pageWidthPx() const;
    // The object or band under a point; object -1 for a band, band -1 for nothing.
    std::pair<int, int> hit(const QPointF &point) const;

    TemplateEditor &m_editor;
    double m_scale = 4.0;
    enum class Drag { None, Move, Resize } m_drag = Drag::None;
    QPointF m_pressPoint;
    QRectF m_startRect;   // mm, the object's rectangle when the drag started
    QRectF m_dragRect;    // mm, where it would land now
};
