/*
 * Paints the house emblems into images of a fixed width. Each draw function gets a painter and the
 * image size, and builds its picture back to front from heraldry paths. fill, stroke and bordered
 * set the painter's pen and brush for every shape they draw. kEmblems pairs each name with an
 * image height and its draw function. houseEmblems gives out that table, and renderEmblem paints
 * one entry into a black RGB image with antialiasing. Many shapes sit at fixed pixel positions
 * laid out for kEmblemWidth, so changing that width moves them off their fields.
 */
#include "tools/emblems/house_emblems.h"

#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>
#include <array>
#include <cmath>
#include <numbers>

#include "tools/emblems/heraldry.h"

namespace artwork {
namespace {

// Every emblem is this wide; only its height varies, and that comes from kEmblems.
constexpr int kEmblemWidth = 150;
const QColor kOutline(20, 14, 8);

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// Degrees run from +x towards +y, which points down on screen. So 90 points down and -90 points
// up.
QPointF polar(QPointF centre, double radius, double degrees) {
    return {centre.x() + radius * std::cos(radians(degrees)),
            centre.y() + radius * std::sin(radians(degrees))};
}

// Sets both the brush and the pen, so each call overrides whatever the previous shape left on the
// painter. An outline of 0 or less turns the pen off. The gradient is fitted to this path's own
// bounding box.
void fill(QPainter& p, const QPainterPath& path, const Tincture& tincture, double outline = 1.5,
          const QColor& outlineColour = kOutline) {
    p.setBrush(shaded(tincture, path.boundingRect()));
    if (outline > 0) {
        p.setPen(QPen(outlineColour, outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    } else {
        p.setPen(Qt::NoPen);
    }
    p.drawPath(path);
}

// A field bordered in a metal: the field first, then its rim on top.
void bordered(QPainter& p, const QPainterPath& shape, const Tincture& field, const Tincture& rim,
              double rimWidth) {
    // The field is filled with no pen, then the rim is stroked centred on the same outline. Half
    // the rim overlaps the field and half lies outside it. Every box passed here is inset at least
    // 4 pixels, more than half the 6-pixel rim.
    fill(p, shape, field, 0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(shaded(rim, shape.boundingRect()), rimWidth, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.drawPath(shape);
}

void stroke(QPainter& p, const QPainterPath& path, const QColor& colour, double width) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

// A leaf-like shape from root to tip: feathers, ears, blades of pennons.
QPainterPath leaf(QPointF root, double degrees, double length, double width) {
    // Two quadratics run from the root to the tip and back, with control points width / 2 to
    // either side of the midpoint. A quadratic reaches only halfway to its control point, so the
    // leaf is about width / 2 across at its widest.
    const QPointF tip = polar(root, length, degrees);
    const QPointF mid = polar(root, length * 0.5, degrees);
    const QPointF side1 = polar(mid, width / 2, degrees + 90);
    const QPointF side2 = polar(mid, width / 2, degrees - 90);
    QPainterPath path(root);
    path.quadTo(side1, tip);
    path.quadTo(side2, root);
    return path;
}

// Orsk: a golden tower on red.
void drawOrsk(QPainter& p, double w, double h) {
    const QPainterPath shield = heaterShield(QRectF(8, 6, w - 16, h - 12));
    bordered(p, shield, kRed, kGold, 6);

    QPainterPath tower;
    // The rectangles overlap. WindingFill with simplified() merges them into one outline, so the
    // stroke goes around the tower rather than along every inner edge. The merlons sit at x 44,
    // 61, 78 and 95, and the last ends at the parapet's right edge, 106.
    tower.addRect(52, 58, 46, 66);                                       // body
    tower.addRect(44, 46, 62, 14);                                       // parapet
    for (int i = 0; i < 4; ++i) tower.addRect(44 + i * 17, 34, 11, 14);  // merlons
    tower.addRect(36, 122, 78, 10);                                      // base course
    tower.setFillRule(Qt::WindingFill);
    fill(p, tower.simplified(), kGold, 1.8);

    // A door with a round top and two slit windows, all in one dark path with no pen. The arc
    // starts at 180° and sweeps -180°, so it runs over the top from the left jamb to the right
    // one.
    QPainterPath openings;
    openings.moveTo(65, 124);
    openings.lineTo(65, 104);
    openings.arcTo(QRectF(65, 94, 20, 20), 180, -180);
    openings.lineTo(85, 124);
    openings.closeSubpath();
    openings.addRoundedRect(58, 68, 7, 18, 3.5, 3.5);
    openings.addRoundedRect(85, 68, 7, 18, 3.5, 3.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 8, 8));
    p.drawPath(openings);

    // Courses of masonry.
    QPainterPath courses;
    // Two rows of short lines, one pair at each side of the tower body.
    for (double y : {78.0, 92.0}) {
        courses.moveTo(53, y);
        courses.lineTo(62, y);
        courses.moveTo(88, y);
        courses.lineTo(97, y);
    }
    stroke(p, courses, QColor(150, 96, 20), 1.2);
}

// Kevrin: a silver eight-pointed star on a blue roundel ringed with gold.
void drawKevrin(QPainter& p, double w, double h) {
    const QPointF c(w / 2, h / 2);
    QPainterPath disc;
    disc.addEllipse(c, 68, 68);
    // The gradient centre sits 20 pixels up and left of the disc centre, so the light spot falls
    // at the upper left of the roundel.
    QRadialGradient sky(c - QPointF(20, 20), 90);
    sky.setColorAt(0, kBlue.light);
    sky.setColorAt(1, kBlue.dark);
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawPath(disc);
    // The ring is stroked on the disc's edge after the fill, so half of its 7 pixels lie outside
    // the 68 radius.
    stroke(p, disc, kGold.light, 7);
    QPainterPath innerRing;
    innerRing.addEllipse(c, 56, 56);
    stroke(p, innerRing, QColor(200, 210, 230), 1.5);

    for (int i = 0; i < 8; ++i) {
        QPainterPath bezant;
        // The bezants sit on radius 62, between the inner ring at 56 and the gold rim. Offsetting
        // them 22.5° places each one between two of the star's points, which fall every 45° from
        // straight up.
        bezant.addEllipse(polar(c, 62, 22.5 + 45 * i), 3, 3);
        fill(p, bezant, kGold, 0);
    }
    fill(p, star(c, 50, 20, 8), kSilver, 1.5, QColor(40, 50, 80));
    // Turning the small star 22.5° puts its points between those of the large star.
    fill(p, star(c, 26, 12, 8, 22.5), kSilver, 1.0, QColor(70, 80, 110));
    QPainterPath boss;
    boss.addEllipse(c, 7, 7);
    fill(p, boss, kGold, 1.2);
}

// Sorvane: a silver crescent under three golden stars, on green.
void drawSorvane(QPainter& p, double w, double h) {
    const QPainterPath shield = heaterShield(QRectF(9, 6, w - 18, h - 12));
    bordered(p, shield, kGreen, kSilver, 6);

    QPainterPath outer, inner;
    outer.addEllipse(QPointF(75, 92), 34, 34);
    inner.addEllipse(QPointF(75, 76), 30, 30);
    // The inner circle is 16 pixels higher and 4 pixels smaller than the outer one. Cutting it out
    // covers the outer circle's top and leaves a crescent with its horns pointing up.
    fill(p, outer.subtracted(inner), kSilver, 1.5, QColor(10, 40, 20));
    for (const QPointF& centre : {QPointF(42, 44), QPointF(75, 34), QPointF(108, 44)}) {
        fill(p, star(centre, 13, 5.5, 5), kGold, 1.2);
    }
}

// One battle-axe, haft from the origin upwards, blade to the right.
QPainterPath axeHead() {
    // In local coordinates the haft lies on x = 0 and up is negative y. The blade and the back
    // spike are united into one path so a single outline surrounds both.
    QPainterPath blade;
    blade.moveTo(3, -40);
    blade.cubicTo(14, -42, 24, -52, 26, -62);
    blade.cubicTo(34, -48, 34, -26, 26, -12);
    blade.cubicTo(22, -20, 12, -26, 3, -26);
    blade.closeSubpath();
    QPainterPath spike;
    spike.moveTo(-3, -37);
    spike.lineTo(-14, -33);
    spike.lineTo(-3, -29);
    spike.closeSubpath();
    return blade.united(spike);
}

// Brauth: two crossed battle-axes on a red lozenge bordered with gold.
void drawBrauth(QPainter& p, double w, double h) {
    const QPainterPath field = lozenge(QRectF(4, 4, w - 8, h - 8));
    bordered(p, field, kRed, kGold, 6);

    for (int side : {-1, 1}) {
        // save and restore keep each axe's translation, rotation and mirroring from carrying over
        // to the next axe or to the boss.
        p.save();
        p.translate(w / 2, h / 2 + 4);
        p.rotate(34.0 * side);
        p.scale(side, 1);  // blades face outwards
        QPainterPath haft;
        haft.addRoundedRect(-3.5, -66, 7, 118, 3, 3);
        fill(p, haft, kBrown, 1.4);
        // The haft spans y -66 to 52. Lifting the head 6 pixels places it on the haft's upper end.
        fill(p, axeHead().translated(0, -6), kSilver, 1.6);
        QPainterPath grip;
        for (double y : {34.0, 40.0, 46.0}) {
            grip.moveTo(-3.5, y);
            grip.lineTo(3.5, y - 2);
        }
        stroke(p, grip, QColor(40, 20, 8), 1.4);
        p.restore();
    }
    QPainterPath boss;
    boss.addEllipse(QPointF(w / 2, h / 2 + 4), 6, 6);
    fill(p, boss, kGold, 1.2);
}

// Velisk: a pair of golden wings about a purple jewel.
void drawVelisk(QPainter& p, double w, double h) {
    // Both wings grow from one root just below mid-height, where the jewel is drawn last to cover
    // where they meet.
    const QPointF root(w / 2, h * 0.58);
    struct Feather {
        double angle, length, width;
    };
    // Flight feathers from the lowest to the highest, then the coverts over them.
    const std::array<Feather, 6> flight{
        {{172, 46, 17}, {186, 56, 18}, {200, 64, 19}, {214, 68, 19}, {228, 64, 18}, {242, 52, 17}}};
    const std::array<Feather, 4> coverts{
        {{190, 34, 21}, {208, 40, 22}, {226, 38, 21}, {244, 28, 18}}};
    for (int side : {-1, 1}) {
        p.save();
        p.translate(root);
        // Angles from 172 to 242 point left and mostly upward, since y grows downwards. One pass
        // draws this wing as given, and the other, mirrored by scale(side, 1), draws it facing
        // right.
        p.scale(side, 1);
        for (const Feather& f : flight)
            fill(p, leaf({-4, 0}, f.angle, f.length, f.width), kGold, 1.3);
        for (const Feather& f : coverts) {
            fill(p, leaf({-6, -2}, f.angle, f.length, f.width),
                 Tincture{QColor(255, 240, 170), kGold.dark}, 1.1);
        }
        p.restore();
    }
    QPainterPath jewel;
    jewel.addEllipse(root, 11, 17);
    fill(p, jewel, kPurple, 2.0, kGold.dark);
    QPainterPath glint;
    glint.addEllipse(root + QPointF(-3.5, -6), 3, 4.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 200, 245));
    p.drawPath(glint);
}

// One lance from its butt at the origin along +x, with a pennon by its point.
void drawLance(QPainter& p, double length, const Tincture& pennon) {
    QPainterPath shaft;
    // The shaft is traced along its top edge and back along the bottom. It tapers from 7 pixels
    // wide at the butt to a point at length.
    shaft.moveTo(0, -3.5);
    shaft.lineTo(24, -3);
    shaft.lineTo(length - 12, -1.5);
    shaft.lineTo(length, 0);
    shaft.lineTo(length - 12, 1.5);
    shaft.lineTo(24, 3);
    shaft.lineTo(0, 3.5);
    shaft.quadTo(-5, 0, 0, -3.5);  // rounded butt
    fill(p, shaft, kBlue, 1.2);
    QPainterPath guard;  // the vamplate: wide by the hand, narrowing towards the point
    guard.moveTo(16, -8);
    guard.lineTo(32, -3.2);
    guard.lineTo(32, 3.2);
    guard.lineTo(16, 8);
    guard.closeSubpath();
    fill(p, guard, kSilver, 1.2);
    QPainterPath flag;  // swallow-tailed, flying from below the point
    // The pennon starts 40 pixels before the point and hangs on positive y, below the shaft in the
    // lance's own frame.
    const double x = length - 40;
    flag.moveTo(x, 2);
    flag.lineTo(x + 24, 2);
    flag.lineTo(x + 6, 30);
    flag.lineTo(x + 4, 18);
    flag.lineTo(x - 8, 26);
    flag.closeSubpath();
    fill(p, flag, pennon, 1.2);
}

// Otter's Lancers: crossed lances with pennons below a wavy teal chief, on silver.
void drawOttersLancers(QPainter& p, double w, double h) {
    const QPainterPath shield = heaterShield(QRectF(9, 6, w - 18, h - 12));
    fill(p, shield, kSilver, 0);
    p.save();
    // Clipping to the shield cuts the full-width chief and its bands to the shield's shape. The
    // clip is lifted before the border is stroked, so the outer half of the rim is not cut away.
    p.setClipPath(shield);
    QPainterPath chief;
    chief.addRect(0, 0, w, 38);
    fill(p, chief, kTeal, 0);
    // Two silver bands, at y 15 and 26, each 4.5 pixels tall with three waves, cross the teal
    // chief.
    fill(p, wavyBand(QRectF(0, 0, w, h), 15, 4.5, 2.5, 3), kSilver, 0);
    fill(p, wavyBand(QRectF(0, 0, w, h), 26, 4.5, 2.5, 3), kSilver, 0);
    QPainterPath chiefLine(QPointF(0, 38));
    chiefLine.lineTo(w, 38);
    stroke(p, chiefLine, kOutline, 1.5);
    for (int side : {-1, 1}) {
        p.save();
        // The transforms apply to points in reverse order: rotate -47°, then mirror, then move to
        // 42 pixels either side of centre at y 122. Each lance therefore rises from its butt
        // towards the opposite upper side and crosses the other. The lance whose butt is on the
        // right carries the red pennon.
        p.translate(w / 2 - side * 42, 122);
        p.scale(side, 1);
        p.rotate(-47);
        drawLance(p, 108, side < 0 ? kRed : kTeal);
        p.restore();
    }
    p.restore();
    stroke(p, shield, kBlue.dark, 6);
}

// Ash Stag: an ash-grey stag's head between its antlers, on dark green.
void drawAshStag(QPainter& p, double w, double h) {
    const QPainterPath shield = heaterShield(QRectF(8, 6, w - 16, h - 12));
    bordered(p, shield, Tincture{QColor(40, 120, 60), QColor(6, 44, 20)}, kSilver, 6);
    const Tincture ash{QColor(236, 232, 222), QColor(140, 132, 120)};
    const QColor antlerColour(226, 218, 200);

    for (int side : {-1, 1}) {
        p.save();
        p.translate(w / 2, 0);
        p.scale(side, 1);
        QPainterPath beam(QPointF(-10, 72));
        beam.cubicTo(-22, 60, -40, 50, -44, 24);
        QPainterPath tines;
        tines.moveTo(-20, 62);
        tines.quadTo(-16, 46, -10, 38);
        tines.moveTo(-33, 50);
        tines.quadTo(-28, 32, -24, 22);
        tines.moveTo(-40, 40);
        tines.quadTo(-54, 30, -58, 22);
        tines.moveTo(-15, 68);
        tines.quadTo(-26, 64, -34, 66);
        // The dark strokes go down first, then narrower light strokes on top. Beam 8.5 against 6
        // and tines 6.5 against 4 both leave a 1.25-pixel dark edge on each side.
        stroke(p, beam, kOutline, 8.5);
        stroke(p, tines, kOutline, 6.5);
        stroke(p, beam, antlerColour, 6);
        stroke(p, tines, antlerColour, 4);
        fill(p, leaf({-14, 82}, 205, 28, 12), ash, 1.4);  // ear
        p.restore();
    }

    // The head is drawn after both antler passes, so its top at y 70 covers the beam roots at y
    // 72.
    QPainterPath head;
    head.moveTo(w / 2, 70);
    head.cubicTo(w / 2 + 18, 70, w / 2 + 20, 84, w / 2 + 15, 100);
    head.cubicTo(w / 2 + 11, 112, w / 2 + 9, 124, w / 2, 128);
    head.cubicTo(w / 2 - 9, 124, w / 2 - 11, 112, w / 2 - 15, 100);
    head.cubicTo(w / 2 - 20, 84, w / 2 - 18, 70, w / 2, 70);
    fill(p, head, ash, 1.6);
    QPainterPath features;
    features.addEllipse(QPointF(w / 2 - 8, 90), 2.6, 3.2);
    features.addEllipse(QPointF(w / 2 + 8, 90), 2.6, 3.2);
    features.addEllipse(QPointF(w / 2, 122), 6, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(kOutline);
    p.drawPath(features);
}

// Storm Heron: a silver heron before a golden lightning bolt, on storm blue.
void drawStormHeron(QPainter& p, double w, double h) {
    const QPainterPath shield = roundShield(QRectF(11, 5, w - 22, h - 10));
    bordered(p, shield, Tincture{QColor(92, 116, 150), QColor(20, 28, 52)}, kSilver, 6);
    p.save();
    // Everything up to the restore is clipped to the shield, so the bolt's ends are cut at its
    // edge.
    p.setClipPath(shield);

    QPainterPath bolt;
    bolt.moveTo(118, 10);
    bolt.lineTo(90, 56);
    bolt.lineTo(104, 58);
    bolt.lineTo(66, 128);
    bolt.lineTo(80, 74);
    bolt.lineTo(66, 72);
    bolt.lineTo(92, 10);
    bolt.closeSubpath();
    fill(p, bolt, kGold, 1.4);

    const QColor heronDark(40, 46, 60);
    QPainterPath legs;
    legs.moveTo(58, 92);
    legs.lineTo(60, 122);
    legs.moveTo(52, 122);
    legs.lineTo(70, 122);
    legs.moveTo(60, 106);  // the other leg drawn up
    legs.lineTo(48, 102);
    legs.lineTo(56, 114);
    stroke(p, legs, heronDark, 3);

    QPainterPath neck(QPointF(74, 70));
    neck.cubicTo(88, 62, 64, 48, 72, 36);
    neck.quadTo(76, 28, 86, 30);
    // The neck is two strokes, dark then silver, which gives it an outline. It is drawn before the
    // body so the body covers its base.
    stroke(p, neck, heronDark, 12);
    stroke(p, neck, kSilver.light, 8.5);
    QPainterPath body;
    body.moveTo(22, 90);
    body.cubicTo(32, 72, 58, 60, 80, 66);
    body.cubicTo(86, 78, 76, 94, 58, 96);
    body.cubicTo(44, 98, 30, 96, 22, 90);
    fill(p, body, kSilver, 1.8, heronDark);
    QPainterPath wing;
    wing.moveTo(24, 89);
    wing.cubicTo(38, 74, 60, 68, 74, 72);
    wing.cubicTo(62, 80, 44, 88, 24, 89);
    fill(p, wing, Tincture{QColor(170, 180, 200), QColor(90, 100, 124)}, 1.2, heronDark);
    QPainterPath beak;
    beak.moveTo(90, 26);
    beak.lineTo(124, 35);
    beak.lineTo(90, 35);
    beak.closeSubpath();
    // The beak is drawn before the head, so the head covers its root.
    fill(p, beak, kGold, 1.3);
    QPainterPath head;
    head.addEllipse(QPointF(87, 30), 7, 5.5);
    fill(p, head, kSilver, 1.6, heronDark);
    QPainterPath crest(QPointF(82, 26));
    crest.quadTo(72, 20, 62, 24);
    stroke(p, crest, heronDark, 2.4);
    QPainterPath eye;
    eye.addEllipse(QPointF(89.5, 29), 1.3, 1.3);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(eye);
    p.restore();
}

// Otter: a brown otter swimming over wavy water, in a gold-rimmed oval.
void drawOtter(QPainter& p, double w, double h) {
    QPainterPath oval;
    oval.addEllipse(QRectF(4, 4, w - 8, h - 8));
    fill(p, oval, Tincture{QColor(120, 190, 230), QColor(30, 70, 140)}, 0);
    p.save();
    p.setClipPath(oval);
    // Four bands start at y 56, 65, 74 and 83, alternating silver and blue, with four waves each.
    for (int band = 0; band < 4; ++band) {
        const double y = 56 + band * 9;
        fill(p, wavyBand(QRectF(0, 0, w, h), y, 4.5, 2.2, 4), band % 2 == 0 ? kSilver : kBlue, 0);
    }

    const Tincture fur = kBrown;
    // Shapes are drawn back to front: tail, body, paw, ear, head, muzzle, with each covering the
    // joins of the one before.
    QPainterPath tail;
    tail.moveTo(52, 50);
    tail.cubicTo(40, 52, 28, 60, 14, 58);
    tail.cubicTo(28, 64, 42, 62, 54, 58);
    tail.closeSubpath();
    fill(p, tail, fur, 1.4);
    QPainterPath body;
    body.addEllipse(QPointF(80, 52), 32, 10);
    fill(p, body, fur, 1.4);
    QPainterPath paw;
    paw.addEllipse(QPointF(98, 62), 6, 3.5);
    fill(p, paw, fur, 1.2);
    QPainterPath ear;
    ear.addEllipse(QPointF(110, 35), 3.5, 3);
    fill(p, ear, fur, 1.2);
    QPainterPath head;
    head.addEllipse(QPointF(116, 44), 12, 9);
    fill(p, head, fur, 1.4);
    QPainterPath muzzle;
    muzzle.addEllipse(QPointF(125, 47), 5, 4);
    fill(p, muzzle, Tincture{QColor(214, 170, 120), QColor(150, 100, 60)}, 1.0);
    QPainterPath features;
    features.addEllipse(QPointF(118, 40), 1.8, 1.8);
    features.addEllipse(QPointF(129, 45), 2, 1.6);
    p.setPen(Qt::NoPen);
    p.setBrush(kOutline);
    p.drawPath(features);
    QPainterPath whiskers;
    whiskers.moveTo(126, 49);
    whiskers.lineTo(138, 47);
    whiskers.moveTo(126, 50);
    whiskers.lineTo(137, 53);
    stroke(p, whiskers, QColor(240, 230, 210), 0.8);
    p.restore();
    // The rim is stroked after the clip is lifted, so all 5 pixels of it show.
    stroke(p, oval, kGold.light, 5);
}

// Iron Mantis: a green mantis, forelegs raised, on an iron kite shield.
void drawIronMantis(QPainter& p, double w, double h) {
    const QPainterPath shield = kiteShield(QRectF(10, 6, w - 20, h - 12));
    bordered(p, shield, kIron, Tincture{QColor(210, 214, 222), QColor(90, 96, 108)}, 6);
    const double cx = w / 2;
    const Tincture mantis{QColor(150, 230, 90), QColor(30, 110, 30)};
    const QColor legColour(70, 170, 60);

    for (int side : {-1, 1}) {
        p.save();
        p.translate(cx, 0);
        p.scale(side, 1);
        QPainterPath walking;
        // The legs are drawn before the abdomen, thorax and head, so those cover where the legs
        // join.
        walking.moveTo(4, 106);
        walking.lineTo(30, 118);
        walking.lineTo(38, 150);
        walking.moveTo(4, 112);
        walking.lineTo(26, 140);
        walking.lineTo(30, 182);
        stroke(p, walking, kOutline, 5);
        stroke(p, walking, legColour, 3);
        QPainterPath antenna(QPointF(4, 42));
        antenna.quadTo(14, 20, 34, 14);
        stroke(p, antenna, legColour, 1.6);
        // The raptorial foreleg: coxa out and down, femur up, tibia folded back.
        QPainterPath coxa = leaf({4, 66}, 60, 24, 9);
        // Leaf angles are in screen degrees. The coxa at 60° runs down and outwards; the femur at
        // -72° runs up and slightly outwards.
        QPainterPath femur = leaf({16, 86}, -72, 40, 13);
        fill(p, coxa, mantis, 1.3);
        fill(p, femur, mantis, 1.3);
        QPainterPath tibia(QPointF(27, 49));
        tibia.lineTo(22, 70);
        tibia.lineTo(18, 76);
        stroke(p, tibia, kOutline, 5);
        stroke(p, tibia, QColor(190, 240, 120), 3);
        QPainterPath spines;
        for (double y : {58.0, 66.0, 74.0}) {
            // Each spine's x moves 0.28 pixels outwards for each pixel higher, tracking the
            // slanted foreleg. At y 58 a spine runs from x 27.84 to 22.84.
            spines.moveTo(20 + (86 - y) * 0.28, y);
            spines.lineTo(15 + (86 - y) * 0.28, y + 2);
        }
        stroke(p, spines, kOutline, 1.2);
        p.restore();
    }

    QPainterPath abdomen;
    abdomen.addEllipse(QPointF(cx, 150), 15, 46);
    fill(p, abdomen, mantis, 1.5);
    QPainterPath wings;
    wings.addEllipse(QPointF(cx - 5, 142), 9, 40);
    wings.addEllipse(QPointF(cx + 5, 142), 9, 40);
    wings.setFillRule(Qt::WindingFill);
    // The merged wings are drawn at 85% opacity so the abdomen shows through. Opacity stays set on
    // the painter, so it is reset to 1 before any later shape is drawn.
    p.setOpacity(0.85);
    fill(p, wings.simplified(), Tincture{QColor(200, 245, 150), QColor(80, 160, 60)}, 1.1);
    p.setOpacity(1.0);
    QPainterPath thorax;
    thorax.addRoundedRect(cx - 5, 52, 10, 60, 5, 5);
    fill(p, thorax, mantis, 1.4);
    QPainterPath head;
    head.moveTo(cx - 18, 36);
    head.quadTo(cx, 28, cx + 18, 36);
    head.lineTo(cx, 58);
    head.closeSubpath();
    fill(p, head, mantis, 1.5);
    QPainterPath eyes;
    eyes.addEllipse(QPointF(cx - 13, 37), 5, 4.5);
    eyes.addEllipse(QPointF(cx + 13, 37), 5, 4.5);
    fill(p, eyes, Tincture{QColor(250, 210, 80), QColor(150, 60, 10)}, 1.2);
}

// Heights are in pixels for an image kEmblemWidth wide. Callers see the emblems in this order.
const std::array<HouseEmblem, 10> kEmblems{{
    {"Orsk", 158, drawOrsk},
    {"Kevrin", 150, drawKevrin},
    {"Sorvane", 154, drawSorvane},
    {"Brauth", 150, drawBrauth},
    {"Velisk", 99, drawVelisk},
    {"OttersLancers", 151, drawOttersLancers},
    {"AshStag", 153, drawAshStag},
    {"StormHeron", 133, drawStormHeron},
    {"Otter", 95, drawOtter},
    {"IronMantis", 220, drawIronMantis},
}};

}  // namespace

std::span<const HouseEmblem> houseEmblems() {
    // The span refers to this namespace-scope table, which lives for the whole program.
    return kEmblems;
}

QImage renderEmblem(const HouseEmblem& emblem) {
    // RGB32 has no alpha, so the black fill shows wherever an emblem leaves pixels uncovered, such
    // as outside a shield's curves.
    QImage picture(kEmblemWidth, emblem.height, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    emblem.draw(painter, kEmblemWidth, emblem.height);
    // Painting is ended before the image is returned. Otherwise it would end only when painter is
    // destroyed, which happens after the return value is made.
    painter.end();
    return picture;
}

}  // namespace artwork
