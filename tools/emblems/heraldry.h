// Shapes and tinctures shared by the house emblems and the program icon:
// shield outlines, stars, and the metal and colour fills they are painted with.
#pragma once

#include <QBrush>
#include <QColor>
#include <QPainterPath>
#include <QRectF>

namespace artwork {

// Heraldic tinctures, each a light and a dark tone for shaded fills.
struct Tincture {
    QColor light;
    QColor dark;
};

inline const Tincture kGold{QColor(255, 222, 110), QColor(176, 118, 20)};
inline const Tincture kSilver{QColor(245, 247, 250), QColor(140, 148, 160)};
inline const Tincture kIron{QColor(150, 156, 166), QColor(58, 62, 70)};
inline const Tincture kRed{QColor(222, 40, 36), QColor(110, 8, 12)};
inline const Tincture kBlue{QColor(60, 110, 225), QColor(14, 34, 110)};
inline const Tincture kGreen{QColor(46, 160, 70), QColor(10, 70, 30)};
inline const Tincture kPurple{QColor(150, 70, 190), QColor(64, 16, 96)};
inline const Tincture kTeal{QColor(40, 180, 180), QColor(8, 90, 100)};
inline const Tincture kBrown{QColor(170, 110, 60), QColor(84, 48, 22)};

// Light at the top left, dark at the bottom right of the box.
QBrush shaded(const Tincture& tincture, const QRectF& box);

// A heater shield: flat top, straight sides, curving to a point at the bottom.
QPainterPath heaterShield(const QRectF& box);
// A shield with a round bottom.
QPainterPath roundShield(const QRectF& box);
// A tall kite shield: rounded top, long taper to a point.
QPainterPath kiteShield(const QRectF& box);
// A diamond touching the middle of each side of the box.
QPainterPath lozenge(const QRectF& box);

// A star of `points` points around `centre`.
QPainterPath star(QPointF centre, double outerRadius, double innerRadius, int points,
                  double rotationDegrees = 0);

// Wavy horizontal band between y and y + height across the box's width.
QPainterPath wavyBand(const QRectF& box, double y, double height, double amplitude, int waves);

}  // namespace artwork
