/*
 * Tests the text that export writes for each stored value type. Floats must come out as their
 * shortest decimal that reads back to the same bits. Currency and numeric values must come out
 * exactly at their scale. Date-times are days counted from an epoch and rounded to the second, and
 * GUIDs are braced hex. Values with no text form, such as NaN, infinity or dates outside the years
 * 100 to 9999, must give nullopt. Two randomised round-trip tests with fixed seeds check the float
 * text against strtof and strtod, and the date text against the engine's own parser.
 */
#include "tools/jetdb/value_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

#include "jet/codec/date_text.h"

namespace jetdb {
namespace {

TEST(FormatSingle, WritesTheShortestDecimal) {
    struct Case {
        float value;
        const char* text;
    };
    // Shortest means the fewest digits that still name the same float. So 1.1f prints as 1.1
    // rather than its longer exact binary value, and negative zero keeps its sign.
    const Case cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.1f, "1.1"},
        {-94.43f, "-94.43"},
        {0.000345134f, "0.000345134"},
        {804983.34f, "804983.3"},  // the nearest float is 804983.3125
        {16777216.0f, "16777216"},
        {1e20f, "1e+20"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatSingle(c.value), c.text) << c.text;
}

TEST(FormatDouble, WritesTheShortestDecimal) {
    struct Case {
        double value;
        const char* text;
    };
    // Whole values up to 2^53 print as plain integers, while 1e300 switches to exponent form.
    const Case cases[] = {
        {0.0, "0"},
        {0.1, "0.1"},
        {-94.43, "-94.43"},
        {444.555, "444.555"},
        {-8540982423.45, "-8540982423.45"},
        {9007199254740992.0, "9007199254740992"},
        {1e300, "1e+300"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDouble(c.value), c.text) << c.text;
}

TEST(FormatFloats, HaveNoTextForNanOrInfinity) {
    EXPECT_EQ(formatSingle(std::numeric_limits<float>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(formatSingle(-std::numeric_limits<float>::infinity()), std::nullopt);
    EXPECT_EQ(formatDouble(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(formatDouble(std::numeric_limits<double>::infinity()), std::nullopt);
}

// Any bit pattern that is a number must read back to exactly the same bits.
TEST(FormatFloats, ReadBackToTheSameBits) {
    // A fixed seed makes the 20000 random bit patterns the same on every run, so any failure
    // repeats.
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 20000; ++i) {
        const auto single = std::bit_cast<float>(static_cast<uint32_t>(random()));
        // Patterns that are NaN or infinity give no text and are skipped. Every other pattern,
        // denormals included, must come back unchanged through strtof.
        if (auto text = formatSingle(single)) {
            EXPECT_EQ(std::bit_cast<uint32_t>(std::strtof(text->c_str(), nullptr)),
                      std::bit_cast<uint32_t>(single))
                << *text;
        }
        // Each draw of random() is 64 bits, enough for a whole double. The float above keeps only
        // the low 32 bits of its own draw.
        const auto dbl = std::bit_cast<double>(random());
        if (auto text = formatDouble(dbl)) {
            EXPECT_EQ(std::bit_cast<uint64_t>(std::strtod(text->c_str(), nullptr)),
                      std::bit_cast<uint64_t>(dbl))
                << *text;
        }
    }
}

TEST(FormatCurrency, IsExactWithFourDecimals) {
    struct Case {
        int64_t tenThousandths;
        const char* text;
    };
    // Currency is a count of ten-thousandths, so 35000 is 3.5000. -1 keeps its minus sign as
    // -0.0001 even though its whole part is zero. The int64 minimum is included because it has no
    // positive counterpart.
    const Case cases[] = {
        {0, "0.0000"},
        {35000, "3.5000"},
        {-1, "-0.0001"},
        {-9999, "-0.9999"},
        {-85409824234500, "-8540982423.4500"},
        {std::numeric_limits<int64_t>::max(), "922337203685477.5807"},
        {std::numeric_limits<int64_t>::min(), "-922337203685477.5808"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatCurrency({c.tenThousandths}), c.text) << c.text;
}

TEST(FormatNumeric, IsExactWithItsScale) {
    const jet::Uint128 max128 = ~jet::Uint128{0};
    const jet::Uint128 max96 = (jet::Uint128{1} << 96) - 1;
    struct Case {
        jet::Numeric value;
        const char* text;
    };
    // The last field is the scale: magnitude 12345 at scale 2 gives 123.45, and 5 at scale 3 is
    // padded with zeros to 0.005. Trailing zeros within the scale are kept, as in 1.20.
    const Case cases[] = {
        {{false, 1, 18, 0}, "1"},
        {{true, 1, 18, 0}, "-1"},
        {{false, 12345, 10, 2}, "123.45"},
        {{true, 5, 10, 3}, "-0.005"},
        {{false, 120, 10, 2}, "1.20"},
        {{true, 0, 18, 2}, "0.00"},  // no negative zero
        {{false, max96, 28, 0}, "79228162514264337593543950335"},
        {{false, max96, 28, 28}, "7.9228162514264337593543950335"},
        {{false, max128, 38, 0}, "340282366920938463463374607431768211455"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumeric(c.value), c.text) << c.text;
}

TEST(FormatDateTime, CountsDaysFrom1899_12_30) {
    struct Case {
        double days;
        const char* text;
    };
    // One second expressed as a fraction of a day.
    const double second = 1.0 / 86400;
    // The whole part counts days and the fraction is the time of day. For example, the .75 in
    // 36526.75 is three quarters of 24 hours, which is 18:00.
    const Case cases[] = {
        {0, "1899-12-30 00:00:00"},
        {44532, "2021-12-02 00:00:00"},
        {29932, "1981-12-12 00:00:00"},
        {60, "1900-02-28 00:00:00"},  // 1900 is no leap year
        {61, "1900-03-01 00:00:00"},
        {36585, "2000-02-29 00:00:00"},
        {36526.75, "2000-01-01 18:00:00"},
        {30 * second, "1899-12-30 00:00:30"},
        // Times are rounded to the nearest second, carrying into the next day.
        {0.4 * second, "1899-12-30 00:00:00"},
        {0.6 * second, "1899-12-30 00:00:01"},
        {36526 + 86399.4 * second, "2000-01-01 23:59:59"},
        {36526 + 86399.6 * second, "2000-01-02 00:00:00"},
        // Before the epoch the whole part counts back, the fraction is still
        // the time of day.
        {-1.25, "1899-12-29 06:00:00"},
        {-0.5, "1899-12-30 12:00:00"},
        {-728, "1898-01-01 00:00:00"},
        {-1 - 86399.6 * second, "1899-12-30 00:00:00"},
        // The range Access can hold.
        {-657434, "0100-01-01 00:00:00"},
        {2958465 + 86399 * second, "9999-12-31 23:59:59"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDateTime({c.days}), c.text) << c.text;
}

TEST(FormatDateTime, HasNoTextOutsideTheYears100To9999) {
    // These are values just outside each end of the range, values too large for any day count, and
    // the two kinds of non-number.
    const double outside[] = {-657435,
                              2958466,
                              2958465.9999999,  // rounds into the year 10000
                              1e300,
                              -1e300,
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()};
    for (double days : outside) EXPECT_EQ(formatDateTime({days}), std::nullopt) << days;
}

// What export writes, the engine's own parser (used when text comes back in)
// reads as the same moment, on both sides of 1899-12-30.
TEST(FormatDateTime, ReadsBackThroughTheEngine) {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int64_t> dayOf(-657434, 2958465);
    std::uniform_int_distribution<int64_t> secondOf(0, 86399);
    for (int i = 0; i < 5000; ++i) {
        const auto day = static_cast<double>(dayOf(random));
        const double time = static_cast<double>(secondOf(random)) / 86400;
        // Before the epoch the time is subtracted, because the fraction still runs forward through
        // the day. For example, -1.25 is the day before at 06:00.
        const double days = day < 0 ? day - time : day + time;
        const auto text = formatDateTime({days});
        ASSERT_TRUE(text.has_value()) << days;
        const auto parsed = jet::parseDateTimeText(*text);
        ASSERT_TRUE(parsed.has_value()) << *text;
        // 1e-6 of a day is under a tenth of a second, so the parsed value must name the same
        // second, and formatting it again must give identical text.
        EXPECT_NEAR(*parsed, days, 1e-6) << *text;
        EXPECT_EQ(formatDateTime({*parsed}), text);
    }
}

TEST(FormatGuid, SwapsTheFirstThreeGroups) {
    const jet::Guid guid{{0x6a, 0x27, 0x39, 0x8e, 0xa8, 0xbc, 0xc4, 0x4a, 0x89, 0x1e, 0x49, 0x91,
                          0x1d, 0x84, 0x38, 0xdd}};
    // The first group's four bytes, and the two bytes of each of the next two groups, are written
    // in reverse order. The last eight bytes are written as stored.
    EXPECT_EQ(formatGuid(guid), "{8E39276A-BCA8-4AC4-891E-49911D8438DD}");
    EXPECT_EQ(formatGuid(jet::Guid{}), "{00000000-0000-0000-0000-000000000000}");
}

}  // namespace
}  // namespace jetdb
