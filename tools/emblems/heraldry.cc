/*
 * Builds the shared outlines as QPainterPaths fitted to a given box, plus a diagonal gradient
 * brush from a tincture's two tones. Callers fill or stroke the paths themselves. The shield
 * curves are placed by fractions of the box's width and height, so each outline keeps its
 * proportions at any size.
 */
#include "tools/emblems/heraldry.h"

#include <QLinearGradient>
#include <cmath>
#include <numbers>

namespace artwork {

QBrush shaded(const Tincture& tincture, const QRectF& box) {
    // The gradient runs from corner to corner of the box it is given. Passing a path's bounding
    // box therefore shades each shape across its own extent.
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0.0, tincture.light);
    gradient.setColorAt(1.0, tincture.dark);
    return QBrush(gradient);
}

QPainterPath heaterShield(const QRectF& box) {
    const double x0 = box.left(), x1 = box.right(), y0 = box.top(), y1 = box.bottom();
    const double cx = box.center().x(), w = box.width(), h = box.height();
    QPainterPath path;
    path.moveTo(x0, y0);
    path.lineTo(x1, y0);
    // The sides run straight for 42% of the height. Then two mirrored cubics meet at the point at
    // the bottom centre.
    path.lineTo(x1, y0 + h * 0.42);
    path.cubicTo(x1, y0 + h * 0.78, cx + w * 0.22, y1 - h * 0.08, cx, y1);
    path.cubicTo(cx - w * 0.22, y1 - h * 0.08, x0, y0 + h * 0.78, x0, y0 + h * 0.42);
    path.closeSubpath();
    return path;
}

QPainterPath roundShield(const QRectF& box) {
    const double r = box.width() / 2;
    QPainterPath path;
    path.moveTo(box.left(), box.top());
    path.lineTo(box.right(), box.top());
    // The sides stop one radius above the bottom, so a half circle as wide as the box closes the
    // base. Starting at 0° and sweeping -180° runs from the right side down through the bottom to
    // the left. For a box 100 wide and 150 tall, each side is 150 - 50 = 100 long. The box must be
    // at least half as tall as it is wide.
    path.lineTo(box.right(), box.bottom() - r);
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * r, 2 * r, 2 * r), 0, -180);
    path.closeSubpath();
    return path;
}

QPainterPath kiteShield(const QRectF& box) {
    const double x0 = box.left(), x1 = box.right(), y0 = box.top(), y1 = box.bottom();
    const double cx = box.center().x(), w = box.width(), h = box.height();
    QPainterPath path;
    path.moveTo(cx, y0);
    // Four cubics start and end at the top centre: a rounded top that reaches full width at 20% of
    // the height, then a long taper to the point at the bottom centre.
    path.cubicTo(cx + w * 0.42, y0, x1, y0 + h * 0.06, x1, y0 + h * 0.2);
    path.cubicTo(x1, y0 + h * 0.5, cx + w * 0.2, y1 - h * 0.12, cx, y1);
    path.cubicTo(cx - w * 0.2, y1 - h * 0.12, x0, y0 + h * 0.5, x0, y0 + h * 0.2);
    path.cubicTo(x0, y0 + h * 0.06, cx - w * 0.42, y0, cx, y0);
    path.closeSubpath();
    return path;
}

QPainterPath lozenge(const QRectF& box) {
    QPainterPath path;
    path.moveTo(box.center().x(), box.top());
    path.lineTo(box.right(), box.center().y());
    path.lineTo(box.center().x(), box.bottom());
    path.lineTo(box.left(), box.center().y());
    path.closeSubpath();
    return path;
}

QPainterPath star(QPointF centre, double outerRadius, double innerRadius, int points,
                  double rotationDegrees) {
    QPainterPath path;
    // The 2 * points vertices alternate between the outer and inner radius, each pi / points
    // apart. Starting 90° back puts the first outer point straight up, since y grows downwards.
    // For example, a five-pointed star has a vertex every 36°.
    const double step = std::numbers::pi / points;
    const double start = (rotationDegrees - 90.0) * std::numbers::pi / 180.0;
    for (int i = 0; i < 2 * points; ++i) {
        const double radius = (i % 2 == 0) ? outerRadius : innerRadius;
        const double angle = start + i * step;
        const QPointF point(centre.x() + radius * std::cos(angle),
                            centre.y() + radius * std::sin(angle));
        if (i == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    path.closeSubpath();
    return path;
}

QPainterPath wavyBand(const QRectF& box, double y, double height, double amplitude, int waves) {
    // The top edge is sampled at 61 points from left to right. The bottom edge, height lower with
    // the same wave, is then traced back from right to left, so the outline closes without
    // crossing itself. waves whole sine periods fit across the width.
    const int steps = 60;
    const double x0 = box.left(), w = box.width();
    auto wave = [&](int i) {
        return amplitude * std::sin(2 * std::numbers::pi * waves * i / static_cast<double>(steps));
    };
    QPainterPath path;
    for (int i = 0; i <= steps; ++i) {
        const QPointF point(x0 + w * i / steps, y + wave(i));
        if (i == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    for (int i = steps; i >= 0; --i) path.lineTo(x0 + w * i / steps, y + height + wave(i));
    path.closeSubpath();
    return path;
}

}  // namespace artwork
