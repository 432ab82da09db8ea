// gf-artwork: draws the program's artwork. Its output is committed; run
// regenerate.sh beside this file to redraw it after changing a drawing.
//
//   gf-artwork emblems DIR        the ten house emblems, DIR/<HouseKey>.bmp
//   gf-artwork icon-images DIR    the three small images the Windows icon is made of
//   gf-artwork desktop-icons DIR  full-colour icons for desktops, DIR/<N>x<N>.png
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <array>
#include <cstdio>
#include <string_view>

#include "tools/emblems/bitmap_writer.h"
#include "tools/emblems/house_emblems.h"
#include "tools/emblems/palette_quantizer.h"
#include "tools/emblems/program_icon.h"

namespace {

// Truncation makes a rerun replace old output. A write that stores fewer bytes than given also
// fails, and either failure is reported on stderr with Qt's error text.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "gf-artwork: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

// The format is named explicitly rather than taken from the suffix; QImage::save gives no reason,
// so only the path is reported.
bool savePng(const QImage& picture, const QString& path) {
    if (!picture.save(path, "PNG")) {
        std::fprintf(stderr, "gf-artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Each emblem is rendered, cut to 256 colours and encoded as an 8-bit BMP named after its key. The
// first failed write stops the loop; files already written stay.
bool writeEmblems(const QDir& dir) {
    for (const artwork::HouseEmblem& emblem : artwork::houseEmblems()) {
        const QImage picture = artwork::renderEmblem(emblem);
        const QByteArray bmp = artwork::encodeBmp8(artwork::quantizeTo256(picture));
        if (!writeFile(dir.filePath(QString("%1.bmp").arg(emblem.key)), bmp)) return false;
    }
    return true;
}

// The && chain writes in order and stops at the first failure: the 32-pixel image snapped to black
// and white, then the 32- and 16-pixel images snapped to sixteen colours.
bool writeIconImages(const QDir& dir) {
    using artwork::IconColours;
    const std::array<QRgb, 2> twoColours{qRgb(0, 0, 0), qRgb(255, 255, 255)};
    const auto sixteen = artwork::sixteenColourPalette();
    return savePng(
               artwork::snapToPalette(artwork::renderProgramIcon(32, IconColours::Two), twoColours),
               dir.filePath("icon-32-2.png")) &&
           savePng(artwork::snapToPalette(artwork::renderProgramIcon(32, IconColours::Sixteen),
                                          sixteen),
                   dir.filePath("icon-32-16.png")) &&
           savePng(artwork::snapToPalette(artwork::renderProgramIcon(16, IconColours::Sixteen),
                                          sixteen),
                   dir.filePath("icon-16-16.png"));
}

// Full colour with alpha and no palette snap; for example, size 48 gives 48x48.png.
bool writeDesktopIcons(const QDir& dir) {
    for (int size : {48, 64, 128, 256}) {
        const QImage picture = artwork::renderProgramIcon(size, artwork::IconColours::Full);
        if (!savePng(picture, dir.filePath(QString("%1x%1.png").arg(size)))) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit status 2 marks a usage error, 1 a failed write and 0 success. The folder is checked
    // before the command, so a bad command and a missing folder together report the folder.
    if (argc != 3) {
        std::fprintf(stderr, "usage: gf-artwork emblems|icon-images|desktop-icons DIR\n");
        return 2;
    }
    const std::string_view command = argv[1];
    const QDir dir(QString::fromLocal8Bit(argv[2]));
    if (!dir.exists()) {
        std::fprintf(stderr, "gf-artwork: no such folder: %s\n", argv[2]);
        return 2;
    }
    bool done = false;
    if (command == "emblems") {
        done = writeEmblems(dir);
    } else if (command == "icon-images") {
        done = writeIconImages(dir);
    } else if (command == "desktop-icons") {
        done = writeDesktopIcons(dir);
    } else {
        std::fprintf(stderr, "gf-artwork: unknown command: %s\n", argv[1]);
        return 2;
    }
    return done ? 0 : 1;
}
