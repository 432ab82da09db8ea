// An I/O error at every single call of one insert (into an indexed table,
// with a memo or not) comes back as an error and leaves the file as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/jet/write_test_support.h"
#include "tests/support/faulty_file_system.h"

namespace {

struct FaultCase {
    const char* fixture;
    const char* table;
    const char* column;
    size_t length;  // of the text written
};

class WriteFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(WriteFault, ErrorAtEveryCallLeavesTheFileAsItWas) {
    const auto& param = GetParam();
    testsupport::ScratchDir dir;
    auto path = dir.copyFixture(param.fixture);
    const auto original = writetest::fileBytes(path);
    const size_t rowsBefore = writetest::readRows(path, param.table).size();
    testsupport::FaultyFileSystem faulty(jet::posixFileSystem());
    for (uint64_t at = 1;; ++at) {
        SCOPED_TRACE("call " + std::to_string(at));
        ASSERT_LT(at, 500u) << "the insert never ran through";
        bool struck = false;
        {
            faulty.setPlan(testsupport::FaultPlan::none());
            auto db = writetest::openWritable(path, &faulty);
            ASSERT_TRUE(db);
            faulty.setPlan(testsupport::FaultPlan::errorAt(at, ENOSPC, false));
            auto added =
                db->insertRow(param.table, {{param.column, std::string(param.length, 'z')}});
            struck = faulty.struck();
            if (!struck) {
                ASSERT_TRUE(added) << added.status().message();
            } else if (!added) {
                EXPECT_FALSE(added.status().message().empty());
            }
            faulty.setPlan(testsupport::FaultPlan::none());
        }
        if (!struck) break;
        // Reopening recovers whatever a failed rollback left; then the file
        // holds the old rows or, where the fault hit after the commit, the new.
        {
            auto db = writetest::openWritable(path);
            ASSERT_TRUE(db);
        }
        auto now = writetest::fileBytes(path);
        if (now != original) {
            EXPECT_EQ(writetest::readRows(path, param.table).size(), rowsBefore + 1)
                << "a changed file must hold the whole new row";
            writetest::expectIndexesMatchRows(path, param.table);
            // Start the next fault point from the original again.
            std::filesystem::copy_file(testsupport::fixturePath(param.fixture), path,
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothVersions, WriteFault,
                         ::testing::Values(FaultCase{"indexTestV1997.mdb", "Table1", "data", 40},
                                           FaultCase{"indexTestV2000.mdb", "Table1", "data", 40},
                                           FaultCase{"test2V2000.mdb", "MSP_PROJECTS",
                                                     "PROJ_PROP_AUTHOR", 300}),
                         [](const auto& param) {
                             std::string name = param.param.fixture;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
