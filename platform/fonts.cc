#include "platform/fonts.h"

#include <QString>
#include <QStringList>

#include "platform/twips.h"

namespace platform {

namespace {

constexpr const char* kDefaultTypeface = "Liberation Sans";
constexpr double kDefaultPoints = 8.25;

}  // namespace

void installTypefaceSubstitutes() {
    // "Play" has the squared, technical letters of a title face; "Breip" is an
    // informal hand. Both fit the design's boxes at the design's sizes.
    QFont::insertSubstitutions(QStringLiteral("Architech"),
                               {QStringLiteral("Play"), QString::fromLatin1(kDefaultTypeface)});
    QFont::insertSubstitutions(QStringLiteral("Treefrog"),
                               {QStringLiteral("Breip"), QString::fromLatin1(kDefaultTypeface)});
}

QFont designFont(const FontDesign& font) {
    QFont result(
        QString::fromUtf8(font.typeface.data(), static_cast<qsizetype>(font.typeface.size())));
    result.setPixelSize(pointsToPixels(font.points));
    // Every attribute is set, so that no control inherits weight or slant
    // from the frame it stands in.
    result.setBold(font.bold);
    result.setItalic(font.italic);
    result.setUnderline(false);
    result.setStrikeOut(false);
    return result;
}

QFont defaultControlFont() {
    return designFont(FontDesign{kDefaultTypeface, kDefaultPoints, false, false});
}

QFont controlFont(const ControlDesign& design) {
    return design.font ? designFont(*design.font) : defaultControlFont();
}

}  // namespace platform
