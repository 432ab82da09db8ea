/*
 * Reduces a picture to an 8-bit palette by median cut. Every non-black colour is counted, and all
 * counted colours start as one box. The box whose widest channel range times pixel count is
 * largest is split at its weighted median, until there are 255 boxes or none can split. Each box's
 * count-weighted mean becomes a palette entry after black at entry 0, and every pixel then takes
 * the index of its nearest entry, cached per colour. Boxes hold distinct colours, so a picture
 * with 255 or fewer non-black colours keeps each of them exactly.
 */
#include "tools/emblems/palette_quantizer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <map>
#include <unordered_map>

namespace artwork {
namespace {

// Black takes one entry, which leaves at most 255 for box averages.
constexpr std::size_t kPaletteSize = 256;
// OR-ing this into a pixel forces its alpha to 255, so colours compare by RGB alone.
constexpr QRgb kBlack = 0xff000000;

// One distinct colour of the picture, with the number of pixels that have it.
struct ColourCount {
    std::array<int, 3> channel;  // red, green, blue
    long count;
};

using Box = std::vector<ColourCount>;

// Highest minus lowest value of channel c over the box; a single-colour box gives 0.
int channelRange(const Box& box, std::size_t c) {
    int low = 255, high = 0;
    for (const ColourCount& colour : box) {
        low = std::min(low, colour.channel[c]);
        high = std::max(high, colour.channel[c]);
    }
    return high - low;
}

// Splits at the weighted median of the box's widest channel.
std::pair<Box, Box> split(Box box) {
    // Ties keep the lower channel, red first, because only a strictly larger range replaces
    // widest.
    std::size_t widest = 0;
    for (std::size_t c = 1; c < 3; ++c) {
        if (channelRange(box, c) > channelRange(box, widest)) widest = c;
    }
    std::sort(box.begin(), box.end(), [widest](const ColourCount& a, const ColourCount& b) {
        return a.channel[widest] < b.channel[widest];
    });
    long total = 0;
    for (const ColourCount& colour : box) total += colour.count;
    long running = 0;
    // cut ends one past the first colour at which the running count reaches half the total, so the
    // colour holding the median pixel goes to the first half. Example: counts 1, 1, 10 never reach
    // half before the loop ends, so cut becomes 3, and the clamp brings it back to 2, leaving the
    // count-10 colour alone in the second half.
    std::size_t cut = 1;
    for (; cut < box.size(); ++cut) {
        running += box[cut - 1].count;
        if (2 * running >= total) break;
    }
    // The clamp keeps both halves non-empty for a box of two or more colours, the only kind the
    // caller splits.
    cut = std::clamp<std::size_t>(cut, 1, box.size() - 1);
    const auto middle = box.begin() + static_cast<std::ptrdiff_t>(cut);
    return {Box(box.begin(), middle), Box(middle, box.end())};
}

QRgb average(const Box& box) {
    std::array<double, 3> sum{};
    double total = 0;
    for (const ColourCount& colour : box) {
        for (std::size_t c = 0; c < 3; ++c) sum[c] += colour.channel[c] * double(colour.count);
        total += double(colour.count);
    }
    // Rounds half up; total is never zero because every box holds at least one colour counted at
    // least once.
    auto mean = [&](std::size_t c) { return static_cast<int>(sum[c] / total + 0.5); };
    return qRgb(mean(0), mean(1), mean(2));
}

// Squared RGB distance, at most 3 × 255², well inside int.
int distance(QRgb a, QRgb b) {
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

}  // namespace

IndexedPicture quantizeTo256(const QImage& source) {
    const QImage picture = source.convertToFormat(QImage::Format_RGB32);
    IndexedPicture out;
    out.width = picture.width();
    out.height = picture.height();

    std::map<QRgb, long> histogram;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Black stays out of the histogram because entry 0 already holds it exactly.
            const QRgb colour = picture.pixel(x, y) | kBlack;
            if (colour != kBlack) ++histogram[colour];
        }
    }

    // Entry 0 is black; the other colours share the remaining 255 entries.
    std::vector<Box> boxes;
    if (!histogram.empty()) {
        Box all;
        for (const auto& [colour, count] : histogram) {
            all.push_back({{qRed(colour), qGreen(colour), qBlue(colour)}, count});
        }
        boxes.push_back(std::move(all));
    }
    // Stops at 255 boxes, or earlier when no box has two colours left to split.
    while (!boxes.empty() && boxes.size() < kPaletteSize - 1) {
        // Split the box with the widest spread, weighted by how much of the
        // picture it covers, so large areas keep their shading.
        std::size_t best = boxes.size();
        double bestScore = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // Colours in a box are distinct, so any box of two or more has a positive spread and
            // score.
            if (boxes[i].size() < 2) continue;
            long count = 0;
            for (const ColourCount& colour : boxes[i]) count += colour.count;
            const int spread = std::max(
                {channelRange(boxes[i], 0), channelRange(boxes[i], 1), channelRange(boxes[i], 2)});
            const double score = double(spread) * double(count);
            if (score > bestScore) {
                bestScore = score;
                best = i;
            }
        }
        // No box could split: every box is a single colour and already exact.
        if (best == boxes.size()) break;
        auto [first, second] = split(std::move(boxes[best]));
        boxes[best] = std::move(first);
        boxes.push_back(std::move(second));
    }

    // Entries past the used ones stay black, so the palette always has 256 entries.
    out.palette.assign(kPaletteSize, kBlack);
    for (std::size_t i = 0; i < boxes.size(); ++i) out.palette[i + 1] = average(boxes[i]);
    const std::size_t used = boxes.size() + 1;

    // Seeding the cache sends exact black to entry 0. The search below starts at entry 1, so every
    // other colour maps to a box average.
    std::unordered_map<QRgb, uint8_t> nearest{{kBlack, 0}};
    out.indices.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb colour = picture.pixel(x, y) | kBlack;
            auto found = nearest.find(colour);
            if (found == nearest.end()) {
                std::size_t bestIndex = 1;
                int bestDistance = std::numeric_limits<int>::max();
                // With no non-black colours, used is 1 and this never runs, but then every pixel
                // is black and already cached.
                for (std::size_t i = 1; i < used; ++i) {
                    const int d = distance(colour, out.palette[i]);
                    if (d < bestDistance) {
                        bestDistance = d;
                        bestIndex = i;
                    }
                }
                found = nearest.emplace(colour, static_cast<uint8_t>(bestIndex)).first;
            }
            out.indices.push_back(found->second);
        }
    }
    return out;
}

}  // namespace artwork
