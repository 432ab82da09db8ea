#include "platform/fonts.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>
#include <array>
#include <cmath>
#include <string_view>

#include "platform/twips.h"

namespace platform {

namespace {

// A narrow sans serif: the chooser's option captions ("Sorvane" in 735
// twips beside its indicator) fit only a narrow face at 8 points.
constexpr const char* kDefaultTypeface = "Liberation Sans Narrow";
constexpr double kDefaultPoints = 8.25;

// A free typeface standing in for a design typeface that Linux lacks, drawn
// at `scale` times the design size so that its letters take the room the
// design gave the original (its ascent is taller).
struct Substitute {
    const char* designTypeface;
    const char* freeTypeface;
    double scale;
};

// "Play" has the squared, technical letters of a title face; "Breip" is an
// informal hand.
constexpr std::array kSubstitutes{
    Substitute{"Architech", "Play", 0.93},
    Substitute{"Treefrog", "Breip", 1.0},
};

const Substitute* substituteFor(std::string_view typeface) {
    for (const Substitute& substitute : kSubstitutes) {
        if (typeface == substitute.designTypeface) return &substitute;
    }
    return nullptr;
}

bool isInstalled(const QString& family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

}  // namespace

void installTypefaceSubstitutes() {
    for (const Substitute& substitute : kSubstitutes) {
        QFont::insertSubstitutions(
            QString::fromLatin1(substitute.designTypeface),
            {QString::fromLatin1(substitute.freeTypeface), QStringLiteral("Liberation Sans"),
             QStringLiteral("DejaVu Sans")});
    }
}

QFont designFont(const FontDesign& font) {
    const QString typeface =
        QString::fromUtf8(font.typeface.data(), static_cast<qsizetype>(font.typeface.size()));
    QFont result(typeface);
    int pixels = pointsToPixels(font.points);
    // A machine that has the design typeface draws it at the design size.
    const Substitute* substitute = substituteFor(font.typeface);
    if (substitute != nullptr && !isInstalled(typeface)) {
        pixels = static_cast<int>(std::lround(pixels * substitute->scale));
    }
    result.setPixelSize(pixels);
    // Every attribute is set, so that no control inherits weight or slant
    // from the frame it stands in.
    result.setBold(font.bold);
    result.setItalic(font.italic);
    result.setUnderline(false);
    result.setStrikeOut(false);
    return result;
}

QFont defaultControlFont() {
    QFont font = designFont(FontDesign{kDefaultTypeface, kDefaultPoints, false, false});
    font.setFamilies({QString::fromLatin1(kDefaultTypeface), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    return font;
}

QFont controlFont(const ControlDesign& design) {
    return design.font ? designFont(*design.font) : defaultControlFont();
}

}  // namespace platform
