// Walking index trees built in memory: entries come out in order across
// leaves, intermediate levels and tails; loops, foreign pages, disorder and
// failing reads stop the walk with a message instead of hanging or crashing.
#include "jet/indexes/index_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using jet::IndexEntry;
using jet::IndexPage;
using jet::IndexPageKind;
using jet::JetVersion;
using jet::Status;

// Every page and tree in these tests claims this table definition page, so a leaf built with
// another value counts as foreign to the walk.
constexpr uint32_t kTdef = 2;

// Keys are two bytes whose second byte is the test's key, which keysOf reads back. The row page
// 100 + key keeps every entry's row distinct, and a child of 0 marks a leaf entry.
IndexEntry entry(uint8_t key, uint32_t child = 0) {
    IndexEntry e;
    e.key = {0x7F, key};
    e.row = {100u + key, 0};
    e.childPage = child;
    return e;
}

// Holds serialized index pages in memory by page number and hands the walker a fetcher over them.
// The fetcher counts reads and returns an IOError for any page never put.
class PageMap {
  public:
    explicit PageMap(JetVersion version) : version_(version) {}

    // A non-default tdef lets a leaf claim to belong to another table.
    void leaf(uint32_t number, std::vector<uint8_t> keys, uint32_t tdef = kTdef) {
        IndexPage page;
        page.tdefPage = tdef;
        for (uint8_t k : keys) page.entries.push_back(entry(k));
        put(number, page);
    }
    // children: (separator key, child page); the tail has no separator.
    void node(uint32_t number, std::vector<std::pair<uint8_t, uint32_t>> children, uint32_t tail) {
        // Intermediate pages carry separator entries that point to children, plus a tail page
        // holding everything after the last separator.
        IndexPage page;
        page.kind = IndexPageKind::Intermediate;
        page.tdefPage = kTdef;
        page.tailPage = tail;
        for (auto [key, child] : children) page.entries.push_back(entry(key, child));
        put(number, page);
    }

    jet::PageFetcher fetcher() {
        // The fetcher captures this, so the PageMap must outlive it. The returned span points into
        // the stored vector and stays valid until that page number is put again.
        return [this](uint32_t n) -> jet::Result<std::span<const uint8_t>> {
            ++reads_;
            auto it = pages_.find(n);
            if (it == pages_.end())
                return Status::ioError("page " + std::to_string(n) + " is past the end");
            return std::span<const uint8_t>(it->second);
        };
    }

    jet::Result<std::vector<IndexEntry>> walk(uint32_t root) {
        // Every walk uses the index name "ByName", which FailsWithAMessage expects to find in each
        // error.
        jet::IndexTree tree{version_, root, kTdef, "ByName"};
        return jet::readIndexEntries(tree, fetcher());
    }
    int reads() const { return reads_; }

  private:
    void put(uint32_t number, const IndexPage& page) {
        auto bytes = jet::buildIndexPage(version_, page);
        // An ASSERT in a void helper returns only from put. A page that fails to build is simply
        // left out, and a later read of it fails as past the end.
        ASSERT_TRUE(bytes.isOk()) << bytes.status().message();
        pages_[number] = *bytes;
    }

    JetVersion version_;
    std::map<uint32_t, std::vector<uint8_t>> pages_;
    int reads_ = 0;
};

std::vector<uint8_t> keysOf(const std::vector<IndexEntry>& entries) {
    std::vector<uint8_t> keys;
    for (const auto& e : entries) keys.push_back(e.key[1]);
    return keys;
}

class IndexTreeWalk : public testing::TestWithParam<JetVersion> {};

// The tail pages, 22 under node 11 and 12 under the root, must be read after the separators'
// children for the keys to come out as 1 through 9.
TEST_P(IndexTreeWalk, YieldsEntriesInOrderThroughEveryLevel) {
    PageMap pages(GetParam());
    // root 10 -> node 11 (leaves 20, 21, tail 22), tail node 12 (leaf 23, tail 24)
    pages.leaf(20, {1, 2});
    pages.leaf(21, {3});
    pages.leaf(22, {4, 5});
    pages.leaf(23, {6});
    pages.leaf(24, {7, 8, 9});
    pages.node(11, {{2, 20}, {3, 21}}, 22);
    pages.node(12, {{6, 23}}, 24);
    pages.node(10, {{5, 11}}, 12);
    auto entries = pages.walk(10);
    ASSERT_TRUE(entries.isOk()) << entries.status().message();
    EXPECT_EQ(keysOf(*entries), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // A root that is an empty leaf yields no entries and no error.
    PageMap single(GetParam());
    single.leaf(3, {});
    auto none = single.walk(3);
    ASSERT_TRUE(none.isOk());
    EXPECT_TRUE(none->empty());
}

TEST_P(IndexTreeWalk, StopsWhenTheVisitorFails) {
    PageMap pages(GetParam());
    pages.leaf(20, {1, 2});
    pages.leaf(21, {3, 4});
    pages.node(10, {{2, 20}}, 21);
    int seen = 0;
    jet::IndexTree tree{GetParam(), 10, kTdef, "ByName"};
    Status s = jet::walkIndexTree(tree, pages.fetcher(), [&](const IndexEntry&) {
        // The visitor's second call returns an error, which must end the walk and come back
        // unchanged as its result.
        return ++seen == 2 ? Status::constraint("enough") : Status::ok();
    });
    EXPECT_EQ(s.code(), Status::Code::Constraint);
    EXPECT_EQ(seen, 2);
    // The two reads are root 10 and leaf 20, which holds both visited entries. Stopping there
    // means leaf 21 is never fetched.
    EXPECT_EQ(pages.reads(), 2);  // the tail was never read
}

// build is a plain function pointer, so the captureless lambdas below convert to it. messagePart
// is a substring the error message must contain.
struct BrokenTree {
    const char* what;
    void (*build)(PageMap&);
    Status::Code code;
    const char* messagePart;
};

class BrokenIndexTree : public testing::TestWithParam<std::tuple<JetVersion, BrokenTree>> {};

// Every broken tree is rooted at page 10 and must fail with its listed code and message part,
// under both versions.
TEST_P(BrokenIndexTree, FailsWithAMessage) {
    const auto& [version, broken] = GetParam();
    PageMap pages(version);
    broken.build(pages);
    auto entries = pages.walk(10);
    ASSERT_FALSE(entries.isOk());
    EXPECT_EQ(entries.status().code(), broken.code);
    const std::string& message = entries.status().message();
    EXPECT_NE(message.find("index 'ByName'"), std::string::npos) << message;
    EXPECT_NE(message.find(broken.messagePart), std::string::npos) << message;
}

// Combine runs each broken tree once per Jet version, and the version prefixes the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenIndexTree,
    testing::Combine(testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                     testing::Values(BrokenTree{"ChildIsItsOwnParent",
                                                [](PageMap& p) {
                                                    p.leaf(20, {1});
                                                    // Node 10 names itself as its own tail.
                                                    p.node(10, {{1, 20}}, 10);
                                                },
                                                Status::Code::Corruption, "loop"},
                                     BrokenTree{"TwoParentsShareAChild",
                                                [](PageMap& p) {
                                                    p.leaf(20, {1});
                                                    // Page 20 is both a child and the tail of the same
                                                    // node, so it is reached twice.
                                                    p.node(10, {{1, 20}}, 20);
                                                },
                                                Status::Code::Corruption, "page 20"},
                                     BrokenTree{"EndlessChain",
                                                [](PageMap& p) {
                                                    // Every node a different page, each the tail of
                                                    // the last.
                                                    for (uint32_t n = 10; n < 60; ++n)
                                                        p.node(n, {}, n + 1);
                                                    p.leaf(60, {1});
                                                },
                                                Status::Code::Corruption, "deeper"},
                                     BrokenTree{"PageOfAnotherTable",
                                                [](PageMap& p) {
                                                    // The leaf claims definition page 99 instead of
                                                    // kTdef.
                                                    p.leaf(20, {1}, 99);
                                                    p.node(10, {{1, 20}}, 0);
                                                },
                                                Status::Code::Corruption, "table definition 99"},
                                     BrokenTree{"LeavesOutOfOrder",
                                                [](PageMap& p) {
                                                    // Leaf 20 yields 5 before leaf 21 yields 3, so the
                                                    // walk sees keys going down.
                                                    p.leaf(20, {5});
                                                    p.leaf(21, {3});
                                                    p.node(10, {{5, 20}}, 21);
                                                },
                                                Status::Code::Corruption, "out of order"},
                                     BrokenTree{"EntryAboveItsSeparator",
                                                [](PageMap& p) {
                                                    // Key 7 sits under the separator 2 but is greater
                                                    // than it.
                                                    p.leaf(20, {1, 7});
                                                    p.leaf(21, {8});
                                                    p.node(10, {{2, 20}}, 21);
                                                },
                                                Status::Code::Corruption, "parent"},
                                     BrokenTree{"ChildPointerEmpty",
                                                [](PageMap& p) {
                                                    // A child pointer of 0 points at no page.
                                                    p.node(10, {{1, 0}}, 0);
                                                },
                                                Status::Code::Corruption, "empty"},
                                     BrokenTree{"ChildlessNode",
                                                [](PageMap& p) { p.node(10, {}, 0); },
                                                Status::Code::Corruption, "without children"},
                                     BrokenTree{"ChildPastTheFile",
                                                [](PageMap& p) {
                                                    // Page 500 was never put, so the fetcher's IOError
                                                    // must pass through with its code intact.
                                                    p.node(10, {{1, 500}}, 0);
                                                },
                                                Status::Code::IOError, "page 500"})),
    [](const testing::TestParamInfo<std::tuple<JetVersion, BrokenTree>>& testInfo) {
        // Names combine the version and the case, for example "Jet3LeavesOutOfOrder".
        return std::string(std::get<0>(testInfo.param) == JetVersion::Jet3 ? "Jet3" : "Jet4") +
               std::get<1>(testInfo.param).what;
    });

INSTANTIATE_TEST_SUITE_P(Versions, IndexTreeWalk,
                         testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                         [](const testing::TestParamInfo<JetVersion>& testInfo) {
                             return testInfo.param == JetVersion::Jet3 ? "Jet3" : "Jet4";
                         });

}  // namespace
