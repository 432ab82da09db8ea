#include "tools/jetdb/base64.h"

#include <gtest/gtest.h>

namespace jetdb {
namespace {

std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The test vectors of RFC 4648, section 10.
TEST(Base64, EncodesAndDecodesTheRfcVectors) {
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(encodeBase64(bytesOf(plain)), encoded);
        auto decoded = decodeBase64(encoded);
        ASSERT_TRUE(decoded.has_value()) << encoded;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
    }
}

TEST(Base64, RoundTripsEveryByteAtEveryLength) {
    std::vector<uint8_t> bytes;
    for (int length = 0; length < 300; ++length) {
        auto decoded = decodeBase64(encodeBase64(bytes));
        ASSERT_TRUE(decoded.has_value()) << length;
        EXPECT_EQ(*decoded, bytes);
        bytes.push_back(static_cast<uint8_t>(length * 37 + 11));
    }
}

TEST(Base64, RefusesWhatIsNotCanonicalBase64) {
    const std::string_view invalid[] = {
        "Zg=",       // length not a multiple of four
        "Zh==",      // bits that padding leaves unused are set
        "Zm9=",      // likewise with one padding character
        "Z===",      // too much padding
        "Zm9v!g==",  // outside the alphabet
        "Zg==Zg==",  // padding before the end
        "Zm9 Zg==",  // white space
        "Zm-_",      // the URL-safe alphabet
    };
    for (auto text : invalid) EXPECT_EQ(decodeBase64(text), std::nullopt) << text;
}

}  // namespace
}  // namespace jetdb
