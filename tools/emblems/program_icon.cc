/*
 * Draws the program icon, a gear ring with a shield and chevron at its hub, on a 256-unit canvas
 * scaled to the requested size. renderProgramIcon chooses the full-colour drawing, with gradients
 * and shading, or the flat drawing, with bolder shapes for two or sixteen colours. Flat pictures
 * are painted at four times the size and smoothed down. snapToPalette then makes each pixel either
 * fully transparent or opaque in its nearest palette colour, so a flat picture is rendered first
 * and snapped second.
 */
#include "tools/emblems/program_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "tools/emblems/heraldry.h"

namespace artwork {
namespace {

// Returned by sixteenColourPalette. snapToPalette keeps the earlier entry on a tie, so this order
// decides between equally near colours.
constexpr std::array<QRgb, 16> kSixteen{
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
};

// Example: a 32-pixel flat image is painted on 128 pixels with the painter scaled by 128/256 =
// 0.5.
constexpr double kCanvas = 256;  // the drawing's own units, scaled to the size asked for
constexpr QPointF kCentre(128, 128);

// Walks each tooth's four corners in order of increasing angle, starting straight up. For 10 teeth
// the step is 36 degrees and each flat top spans 0.34 × 36 ≈ 12 degrees at the outer radius. The
// straight line from one tooth's last root corner to the next tooth's first corner forms the root
// between them.
QPainterPath gear(int teeth, double outer, double root) {
    QPainterPath path;
    const double step = 2 * std::numbers::pi / teeth;
    for (int i = 0; i < teeth; ++i) {
        const double a = -std::numbers::pi / 2 + i * step;
        // Each tooth: flank up, flat top, flank down, then a stretch of root.
        const std::array<std::pair<double, double>, 4> corners{{{root, a - step * 0.28},
                                                                {outer, a - step * 0.17},
                                                                {outer, a + step * 0.17},
                                                                {root, a + step * 0.28}}};
        for (const auto& [radius, angle] : corners) {
            const QPointF point(kCentre.x() + radius * std::cos(angle),
                                kCentre.y() + radius * std::sin(angle));
            // Only the very first corner starts the path; every later corner, including the first
            // corners of later teeth, is joined by a line.
            if (i == 0 && radius == root && angle < a) {
                path.moveTo(point);
            } else {
                path.lineTo(point);
            }
        }
    }
    path.closeSubpath();
    return path;
}

QPainterPath hub(double radius) {
    QPainterPath path;
    path.addEllipse(kCentre, radius, radius);
    return path;
}

// A band rising from both sides at 62% of the height to a peak at 26% over the centre, 0.22 of the
// width thick at the sides and 0.26 at the peak. It is then intersected with the heaterShield
// outline of the same box, so nothing extends past it.
QPainterPath chevron(const QRectF& shield) {
    const double cx = shield.center().x(), w = shield.width(), h = shield.height();
    QPainterPath path;
    path.moveTo(shield.left(), shield.top() + h * 0.62);
    path.lineTo(cx, shield.top() + h * 0.26);
    path.lineTo(shield.right(), shield.top() + h * 0.62);
    path.lineTo(shield.right(), shield.top() + h * 0.62 + w * 0.22);
    path.lineTo(cx, shield.top() + h * 0.26 + w * 0.26);
    path.lineTo(shield.left(), shield.top() + h * 0.62 + w * 0.22);
    path.closeSubpath();
    return path.intersected(heaterShield(shield));
}

void drawFull(QPainter& p) {
    // Subtracting the hub leaves a ring from radius 74 to 124, filled with a diagonal gradient and
    // outlined. The hole is then filled separately with near-black.
    const QPainterPath wheel = gear(10, 124, 100).subtracted(hub(74));
    QLinearGradient steel(QPointF(30, 20), QPointF(226, 236));
    steel.setColorAt(0, QColor(255, 232, 140));
    steel.setColorAt(0.5, QColor(214, 160, 44));
    steel.setColorAt(1, QColor(120, 74, 10));
    p.setBrush(steel);
    p.setPen(QPen(QColor(50, 30, 6), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(wheel);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(12, 12, 16));
    p.drawPath(hub(74));

    const QRectF box(84, 70, 88, 112);
    const QPainterPath shield = heaterShield(box);
    p.setBrush(shaded(kRed, box));
    p.setPen(QPen(QColor(255, 222, 110), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(shield);
    p.setPen(Qt::NoPen);
    p.setBrush(shaded(kSilver, box));
    // The inset of 3 units per side keeps the chevron, painted after the shield, off most of the
    // 7-unit outline just drawn.
    p.drawPath(chevron(box.adjusted(3, 3, -3, -3)));
}

// Flat colours and bolder shapes, readable at 16 and 32 pixels.
void drawFlat(QPainter& p, IconColours colours) {
    // The two-colour choices are only black and white, and the sixteen-colour ones are all entries
    // of kSixteen, so snapping leaves the solid fills unchanged.
    const bool two = colours == IconColours::Two;
    const QColor gearColour = two ? Qt::white : QColor(255, 255, 0);
    const QColor gearEdge = two ? Qt::black : QColor(128, 128, 0);
    const QColor shieldColour = two ? Qt::white : QColor(255, 0, 0);
    const QColor chevronColour = two ? Qt::black : Qt::white;

    p.setBrush(gearColour);
    p.setPen(QPen(gearEdge, 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(gear(8, 124, 96));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(hub(72));
    const QRectF box(88, 74, 80, 104);
    p.setBrush(shieldColour);
    p.drawPath(heaterShield(box));
    p.setBrush(chevronColour);
    p.drawPath(chevron(box));
}

int distance(QRgb a, QRgb b) {
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

}  // namespace

QImage renderProgramIcon(int size, IconColours colours) {
    // Flat images are drawn four times larger and scaled down, which keeps
    // their outlines even; the palette snap then removes the blended edges.
    const int scale = colours == IconColours::Full ? 1 : 4;
    // Painted in premultiplied form and converted to plain ARGB32 before returning, so callers
    // read unpremultiplied colours.
    QImage picture(size * scale, size * scale, QImage::Format_ARGB32_Premultiplied);
    // Only painted areas become opaque; everything else stays transparent background.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size * scale / kCanvas, size * scale / kCanvas);
    if (colours == IconColours::Full) {
        drawFull(painter);
    } else {
        drawFlat(painter, colours);
    }
    painter.end();
    if (scale == 1) return picture.convertToFormat(QImage::Format_ARGB32);
    return picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

std::span<const QRgb> sixteenColourPalette() {
    return kSixteen;
}

QImage snapToPalette(const QImage& source, std::span<const QRgb> palette) {
    QImage picture = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            // Pixels under half opacity become fully transparent and the rest fully opaque, so the
            // soft edges left by smooth scaling become hard.
            if (qAlpha(pixel) < 128) {
                picture.setPixel(x, y, qRgba(0, 0, 0, 0));
                continue;
            }
            // Nearest by squared RGB distance, ignoring alpha. Example: (200,200,200) is 192 from
            // (192,192,192) and 9075 from white, so it snaps to the grey.
            QRgb best = palette.front();
            int bestDistance = std::numeric_limits<int>::max();
            for (QRgb colour : palette) {
                if (const int d = distance(pixel, colour); d < bestDistance) {
                    bestDistance = d;
                    best = colour;
                }
            }
            // Forces full opacity whatever alpha the palette entry carries.
            picture.setPixel(x, y, best | 0xff000000u);
        }
    }
    return picture;
}

}  // namespace artwork
