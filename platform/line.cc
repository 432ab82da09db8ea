/*
 * Draws a line control on a widget sized to the line's bounding box, widened by the border width
 * on every side so that wide pens and round ends are not cut off. The constructor converts the
 * designed end points from twips to pixels of the container and shifts them into the widget's own
 * coordinates. The widget takes no focus and lets mouse events pass through to whatever lies under
 * it.
 */
#include "platform/line.h"

#include <QPainter>
#include <algorithm>

#include "platform/appearance.h"
#include "platform/qt_text.h"
#include "platform/twips.h"

namespace platform {

namespace {

class LineWidget : public QWidget {
  public:
    LineWidget(QPoint from, QPoint to, int width, QColor colour, QWidget* parent)
        : QWidget(parent), from_(from), to_(to), width_(width), colour_(colour) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QPen pen(colour_, width_);
        if (width_ <= 1) {
            // A one-pixel line covers the pixels of both end points.
            pen.setCapStyle(Qt::SquareCap);
            painter.setPen(pen);
            painter.drawLine(from_, to_);
        } else {
            // A wide line is centred on its pixels and has round ends.
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            // Moving both ends by half a pixel puts the pen's centre on pixel centres.
            painter.drawLine(QPointF(from_) + QPointF(0.5, 0.5), QPointF(to_) + QPointF(0.5, 0.5));
        }
    }

  private:
    QPoint from_;
    QPoint to_;
    int width_;
    QColor colour_;
};

}  // namespace

Line::Line(Form& form, const ControlDesign& design, QWidget* container)
    : Control(form, design), ends_(design.line), borderWidth_(std::max(1, design.borderWidth)) {
    const QPoint from(twipsToPixels(ends_.x1), twipsToPixels(ends_.y1));
    const QPoint to(twipsToPixels(ends_.x2), twipsToPixels(ends_.y2));
    const int margin = borderWidth_;
    // Ends at (10,20) and (40,5) with width 2 give a box spanning x 10..40 and y 5..20, widened to
    // 8..42 and 3..22; normalized() handles ends given in any order.
    const QRect box = QRect(from, to).normalized().adjusted(-margin, -margin, margin, margin);
    const QColor colour = design.foreColor ? toQColor(*design.foreColor) : QColor(Qt::black);
    widget_ =
        new LineWidget(from - box.topLeft(), to - box.topLeft(), borderWidth_, colour, container);
    widget_->setObjectName(toQString(design.name));
    widget_->setGeometry(box);
    widget_->setFocusPolicy(Qt::NoFocus);
    widget_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace platform
