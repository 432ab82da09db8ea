// Every emblem bitmap in the resources against the chooser's emblem table:
// a Windows bitmap with a 40-byte information header, 8 bits per pixel, a
// full 256-entry colour table, uncompressed rows stored bottom-up, 150
// pixels wide and the house's own height.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include "assets/asset_paths.h"
#include "tests/assets/little_endian.h"

namespace {

using assetstest::le16;
using assetstest::le32;
using assetstest::le32signed;

// One expected emblem: the resource's base name and its pixel height. The width is the same for
// all, so only the height varies.
struct Emblem {
    const char* key;
    int height;
};

// Ten entries in the same keys and order as the houses with an emblem; Core and Horde have no
// entry.
const Emblem kEmblems[] = {
    {"Orsk", 158},  {"Kevrin", 150},        {"Sorvane", 154}, {"Brauth", 150},
    {"Velisk", 99}, {"OttersLancers", 151}, {"AshStag", 153}, {"StormHeron", 133},
    {"Otter", 95},  {"IronMantis", 220},
};

// A resource that is missing or can't be opened gives an empty array, which then fails the size
// check instead of crashing the test.
QByteArray readResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Compares sorted file names, so an extra, missing or misnamed bitmap fails the test whatever
// order the folder lists them in.
TEST(EmblemBitmaps, ExactlyTheTenHousesWithAnEmblem) {
    QStringList expected;
    for (const Emblem& emblem : kEmblems) expected << QString("%1.bmp").arg(emblem.key);
    expected.sort();
    QStringList present = QDir(":/emblems").entryList(QDir::Files);
    present.sort();
    EXPECT_EQ(present, expected);
}

TEST(EmblemBitmaps, HeadersAndSizesMatchTheEmblemTable) {
    // Pixel data starts after 14 + 40 + 1024 = 1078 bytes of headers and colour table.
    constexpr uint32_t kFileHeader = 14, kInfoHeader = 40, kColourTable = 256 * 4;
    // Each 150-byte row of one-byte pixels is padded to 152. For Orsk, 152 × 158 = 24016 pixel
    // bytes, so the file is 25094 bytes.
    constexpr uint32_t kWidth = 150, kStride = 152;  // rows padded to four bytes

    for (const Emblem& emblem : kEmblems) {
        SCOPED_TRACE(emblem.key);
        const QByteArray bmp = readResource(assets::emblemPath(QString(emblem.key)));
        const auto height = static_cast<uint32_t>(emblem.height);
        const uint32_t expectedSize = kFileHeader + kInfoHeader + kColourTable + kStride * height;
        // Ends the test on a size mismatch, so the fixed-offset reads below never run past the end
        // of a short file.
        ASSERT_EQ(static_cast<uint32_t>(bmp.size()), expectedSize);

        EXPECT_EQ(bmp.left(2), QByteArray("BM"));
        EXPECT_EQ(le32(bmp, 2), expectedSize) << "file size field";
        EXPECT_EQ(le32(bmp, 10), kFileHeader + kInfoHeader + kColourTable) << "pixel offset";
        EXPECT_EQ(le32(bmp, 14), kInfoHeader) << "information header size";
        EXPECT_EQ(le32(bmp, 18), kWidth);
        EXPECT_EQ(le32signed(bmp, 22), emblem.height) << "positive height: rows bottom-up";
        EXPECT_EQ(le16(bmp, 26), 1u) << "planes";
        EXPECT_EQ(le16(bmp, 28), 8u) << "bits per pixel";
        EXPECT_EQ(le32(bmp, 30), 0u) << "compression";
        const uint32_t imageSize = le32(bmp, 34);
        // Uncompressed bitmaps may leave the image-size field at zero, so zero and the padded size
        // both pass.
        EXPECT_TRUE(imageSize == 0 || imageSize == kStride * height) << imageSize;
        const uint32_t coloursUsed = le32(bmp, 46);
        // Zero in the colours-used field means the full table at 8 bits per pixel, so it counts
        // the same as 256.
        EXPECT_TRUE(coloursUsed == 0 || coloursUsed == 256) << "full colour table: " << coloursUsed;
    }
}

// The artwork itself: a picture on black, not an empty or broken drawing.
TEST(EmblemBitmaps, DecodeToAPictureOnBlack) {
    for (const Emblem& emblem : kEmblems) {
        SCOPED_TRACE(emblem.key);
        const QImage picture(assets::emblemPath(QString(emblem.key)));
        // Stops the test if Qt can't decode the file, because the pixel checks below need an
        // image.
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(150, emblem.height));
        EXPECT_EQ(picture.format(), QImage::Format_Indexed8);
        EXPECT_EQ(picture.colorCount(), 256);

        const QRgb black = qRgb(0, 0, 0);
        const int right = picture.width() - 1, bottom = picture.height() - 1;
        for (const QPoint corner :
             {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
            // All four corners must be black, the background the artwork is drawn on.
            EXPECT_EQ(picture.pixel(corner), black) << corner.x() << "," << corner.y();
        }
        QSet<QRgb> colours;
        int drawn = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                colours.insert(pixel);
                if (pixel != black) ++drawn;
            }
        }
        // More than a quarter of the pixels must be non-black. For Velisk, 150 × 99 / 4 is 3712
        // after integer division, so at least 3713 pixels must be drawn.
        EXPECT_GT(drawn, picture.width() * picture.height() / 4);
        // At least sixteen distinct colours, black included, rule out a flat or two-tone picture.
        EXPECT_GE(colours.size(), 16);
    }
}

TEST(EmblemBitmaps, HousesWithoutAnEmblemHaveNoResource) {
    // Besides the two houses without an emblem, tries an empty key, a lower-case key and a
    // shortened key; none of them may resolve to an existing file.
    for (const char* key : {"Core", "Horde", "", "orsk", "Otters"}) {
        EXPECT_FALSE(QFile::exists(assets::emblemPath(QString(key)))) << key;
    }
}

}  // namespace
