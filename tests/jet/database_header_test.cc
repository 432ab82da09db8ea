// Opening a database: version detection and the refusals, each checked on
// patched in-memory copies of a real Jet 3 and a real Jet 4 file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jet/database.h"
#include "tests/support/fixtures.h"

namespace {

using jet::Status;
using Code = jet::Status::Code;

// Page 0 offsets. Bytes from 0x18 on are stored XORed with a key stream, so
// the cases flip stored bits there (which flips the same clear bits).
constexpr size_t kEngineName = 0x04;
constexpr size_t kVersion = 0x14;
constexpr size_t kEncryptionKey = 0x3E;
constexpr size_t kPassword = 0x42;
constexpr size_t kJet3PageSize = 2048;
constexpr size_t kJet4PageSize = 4096;

struct HeaderCase {
    const char* name;
    void (*patch)(std::vector<uint8_t>& bytes, size_t pageSize);
    Code code;
    const char* message;  // must appear in the error
};

void setText(std::vector<uint8_t>& bytes, size_t at, const char* text, size_t length) {
    std::memcpy(bytes.data() + at, text, length);
}

const HeaderCase kRefusals[] = {
    {"accdb", [](auto& b, size_t) { setText(b, kEngineName, "Standard ACE DB\0", 16); },
     Code::NotSupported, ".accdb"},
    {"works", [](auto& b, size_t) { setText(b, kEngineName, "MSISAM Database\0", 16); },
     Code::NotSupported, "Microsoft Works"},
    {"no signature", [](auto& b, size_t) { b[kEngineName] = 'X'; }, Code::Corruption,
     "not an Access database"},
    {"unknown version", [](auto& b, size_t) { b[kVersion] = 7; }, Code::NotSupported,
     "unknown database version 7"},
    {"encrypted", [](auto& b, size_t) { b[kEncryptionKey + 1] ^= 0x5A; }, Code::NotSupported,
     "encrypted"},
    {"password", [](auto& b, size_t) { b[kPassword + 3] ^= 0x41; }, Code::NotSupported, "password"},
    {"too short", [](auto& b, size_t) { b.resize(1000); }, Code::Corruption, "only 1000 bytes"},
    {"partial page",
     [](auto& b, size_t page) {
         b.erase(b.end() - static_cast<std::ptrdiff_t>(page / 2), b.end());
     },
     Code::Corruption, "not a whole number"},
    {"two pages", [](auto& b, size_t page) { b.resize(2 * page); }, Code::Corruption, "too short"},
};

struct Fixture {
    const char* file;
    jet::JetVersion version;
    size_t pageSize;
};

const Fixture kFixtures[] = {
    {"testV1997.mdb", jet::JetVersion::Jet3, kJet3PageSize},
    {"testV2000.mdb", jet::JetVersion::Jet4, kJet4PageSize},
};

TEST(DatabaseHeader, ReadsVersionAndCodePage) {
    for (const auto& fixture : kFixtures) {
        SCOPED_TRACE(fixture.file);
        auto db = jet::Database::open(testsupport::fixturePath(fixture.file).string());
        ASSERT_TRUE(db) << db.status().message();
        EXPECT_EQ((*db)->version(), fixture.version);
        EXPECT_EQ((*db)->codePage(), 1252);
        EXPECT_EQ((*db)->path(), testsupport::fixturePath(fixture.file).string());
    }
}

TEST(DatabaseHeader, RefusesWithAMessageSayingWhy) {
    for (const auto& fixture : kFixtures) {
        for (const auto& refusal : kRefusals) {
            SCOPED_TRACE(std::string(fixture.file) + ": " + refusal.name);
            auto bytes = testsupport::readFixture(fixture.file);
            refusal.patch(bytes, fixture.pageSize);
            auto db = jet::Database::open(jet::makeMemoryFile("cards.mdb", std::move(bytes)));
            ASSERT_FALSE(db);
            EXPECT_EQ(db.status().code(), refusal.code);
            EXPECT_NE(db.status().message().find(refusal.message), std::string::npos)
                << db.status().message();
            EXPECT_EQ(db.status().message().rfind("cards.mdb: ", 0), 0u) << db.status().message();
        }
    }
}

TEST(DatabaseHeader, Jet4PasswordMaskFollowsTheCreationDate) {
    // A blank Jet 4 password is stored as the creation day repeated; changing
    // the date without the mask must read as a password, not as blank.
    auto bytes = testsupport::readFixture("testV2000.mdb");
    bytes[0x72 + 5] ^= 0x01;  // a bit of the creation date's integer part
    auto db = jet::Database::open(jet::makeMemoryFile("cards.mdb", std::move(bytes)));
    ASSERT_FALSE(db);
    EXPECT_NE(db.status().message().find("password"), std::string::npos);
}

TEST(DatabaseHeader, MissingFileNamesThePath) {
    auto db = jet::Database::open("/nonexistent-folder/1.mdb");
    ASSERT_FALSE(db);
    EXPECT_EQ(db.status().code(), Code::NotFound);
    EXPECT_NE(db.status().message().find("/nonexistent-folder/1.mdb"), std::string::npos);
}

}  // namespace
