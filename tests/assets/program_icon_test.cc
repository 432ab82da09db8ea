// The program icon: one icon file of three images, 32 x 32 in 2 colours,
// 32 x 32 in 16 colours and 16 x 16 in 16 colours.
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include "assets/asset_paths.h"
#include "tests/assets/little_endian.h"

namespace {

using assetstest::le16;
using assetstest::le32;
using assetstest::le32signed;

// One image expected in the icon: its edge in pixels, its colour-table entries and its bits per
// pixel.
struct IconImage {
    int size;
    int colours;
    int bitsPerPixel;
};

// Listed in the order the icon directory must hold the images; both tests index by this position.
const IconImage kImages[] = {{32, 2, 1}, {32, 16, 4}, {16, 16, 4}};

// Bytes of an image stored in the icon: header, colour table, colour rows,
// then the one-bit transparency mask; rows padded to four bytes.
uint32_t storedSize(const IconImage& image) {
    // For the 32 × 32 two-colour image: 40 + 2 × 4 + 4 × 32 + 4 × 32 = 304 bytes. The 32 × 32
    // sixteen-colour image gives 744, and the 16 × 16 image gives 40 + 64 + 8 × 16 + 4 × 16 = 296.
    const auto size = static_cast<uint32_t>(image.size);
    // Rounds a row's bits up to whole 32-bit words, so 16 one-bit pixels still take 4 bytes.
    const auto rowBytes = [](uint32_t bits) { return (bits + 31) / 32 * 4; };
    return 40 + static_cast<uint32_t>(image.colours) * 4 +
           rowBytes(size * static_cast<uint32_t>(image.bitsPerPixel)) * size +
           rowBytes(size) * size;
}

TEST(ProgramIcon, DirectoryAndImageHeadersHoldTheThreeImages) {
    QFile file(assets::programIconPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray ico = file.readAll();
    // The 6-byte header and three 16-byte directory entries must be present before any entry is
    // read.
    ASSERT_GE(ico.size(), 6 + 3 * 16);

    EXPECT_EQ(le16(ico, 0), 0u) << "reserved";
    EXPECT_EQ(le16(ico, 2), 1u) << "type: icon";
    // Asserted because the loop below reads exactly three entries.
    ASSERT_EQ(le16(ico, 4), 3u) << "image count";

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const IconImage& want = kImages[i];
        const qsizetype entry = 6 + 16 * i;
        // A single 16-bit read holds the width byte in its low half and the height byte in its
        // high half.
        EXPECT_EQ(static_cast<int>(le16(ico, entry) & 0xff), want.size) << "width";
        EXPECT_EQ(static_cast<int>(le16(ico, entry) >> 8), want.size) << "height";
        EXPECT_EQ(static_cast<int>(le16(ico, entry + 2) & 0xff), want.colours) << "colour count";
        // Planes may be 0 or 1 in a directory entry, so any value up to 1 passes.
        EXPECT_LE(le16(ico, entry + 4), 1u) << "planes";
        EXPECT_EQ(static_cast<int>(le16(ico, entry + 6)), want.bitsPerPixel);
        const uint32_t bytes = le32(ico, entry + 8);
        const uint32_t offset = le32(ico, entry + 12);
        EXPECT_EQ(bytes, storedSize(want));
        // Added in 64 bits so offset plus length can't wrap around. It is asserted so the header
        // reads below stay inside the file.
        ASSERT_LE(uint64_t{offset} + bytes, static_cast<uint64_t>(ico.size()));

        const auto at = static_cast<qsizetype>(offset);
        EXPECT_EQ(le32(ico, at), 40u) << "information header size";
        EXPECT_EQ(le32signed(ico, at + 4), want.size);
        // The embedded header's height counts the colour rows and the mask rows together, so it is
        // twice the edge.
        EXPECT_EQ(le32signed(ico, at + 8), 2 * want.size) << "colour rows and mask";
        EXPECT_EQ(static_cast<int>(le16(ico, at + 14)), want.bitsPerPixel);
        EXPECT_EQ(le32(ico, at + 16), 0u) << "compression";
    }
}

TEST(ProgramIcon, QtReadsEachImage) {
    QImageReader reader(assets::programIconPath());
    // Stops the test if Qt has no reader for the file; the error text explains why.
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    ASSERT_EQ(reader.imageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.size(), QSize(kImages[i].size, kImages[i].size));
        // Something is drawn, and something is left transparent around it.
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) == 255) ++opaque;
            }
        }
        // More than a third of the pixels must be fully opaque, and at least one must not be. For
        // 16 × 16 that means 86 to 255 opaque pixels.
        EXPECT_GT(opaque, image.width() * image.height() / 3);
        EXPECT_LT(opaque, image.width() * image.height());
    }
}

}  // namespace
