/*
 * Draws a shape control with a private widget. On each repaint it strokes a one-pixel border in
 * the fore colour (black when none is set) around the whole box or the centred circle. It fills
 * the shape with the back colour only when the design asks for a fill and gives a colour. The
 * widget takes neither focus nor mouse input.
 */
#include "platform/shape.h"

#include <QPainter>
#include <algorithm>

#include "platform/appearance.h"

namespace platform {

namespace {

class ShapeWidget : public QWidget {
  public:
    ShapeWidget(const ControlDesign& design, QWidget* parent)
        : QWidget(parent),
          circle_(design.shape == ShapeStyle::Circle),
          fill_(design.filled && design.backColor
                    ? std::optional<QColor>(toQColor(*design.backColor))
                    : std::nullopt),
          border_(design.foreColor ? toQColor(*design.foreColor) : QColor(Qt::black)) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border_, 1));
        painter.setBrush(fill_ ? QBrush(*fill_) : QBrush(Qt::NoBrush));
        // The half-pixel inset keeps the one-pixel pen inside the widget, so the right and bottom
        // edges are not clipped.
        QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (circle_) {
            // For example, a 41 by 49 pixel widget leaves a 40 by 48 box, so the circle is 40
            // across and starts 4 pixels below the box's top.
            const double side = std::min(box.width(), box.height());
            box = QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
            painter.drawEllipse(box);
        } else {
            painter.drawRect(box);
        }
    }

  private:
    bool circle_;
    std::optional<QColor> fill_;
    QColor border_;
};

}  // namespace

Shape::Shape(Form& form, const ControlDesign& design, QWidget* container) : Control(form, design) {
    widget_ = new ShapeWidget(design, container);
    placeWidget(widget_, design);
    widget_->setFocusPolicy(Qt::NoFocus);
    // Clicks pass through to whatever lies beneath the shape.
    widget_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace platform
