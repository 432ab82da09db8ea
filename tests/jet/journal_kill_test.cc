// A real writer process killed with SIGKILL at random moments, over and
// over: each time the file must come back holding whole transactions, and
// never fewer than were committed before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "jet/file_system.h"
#include "jet/journal/journal.h"
#include "tests/support/fixtures.h"
#include "tests/support/journal_workload.h"

extern char** environ;

namespace {

using testsupport::Bytes;

#ifdef GF_JOURNAL_CRASH_WRITER

pid_t startWriter(const std::string& database, uint32_t pageSize, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::string program = GF_JOURNAL_CRASH_WRITER;
    std::string size = std::to_string(pageSize);
    char* argv[] = {program.data(), const_cast<char*>(database.c_str()), size.data(), nullptr};
    pid_t pid = -1;
    int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The step page 0 claims right now, the writer running or not.
uint64_t stepOnDisk(const std::string& database) {
    std::ifstream in(database, std::ios::binary);
    Bytes first(8);
    in.read(reinterpret_cast<char*>(first.data()), 8);
    return testsupport::workloadStepOf(first);
}

// Recovers the file as the next opener would and returns the step it holds,
// after checking that it holds exactly that step's file.
uint64_t recoverAndCheck(const std::string& database, uint32_t pageSize) {
    auto recovered = jet::recoverIfNeeded(jet::posixFileSystem(), database);
    EXPECT_TRUE(recovered.isOk()) << recovered.status().message();
    EXPECT_FALSE(std::filesystem::exists(jet::Journal::pathFor(database)));
    Bytes bytes = readFile(database);
    uint64_t step = testsupport::workloadStepOf(bytes);
    EXPECT_LT(step, 10'000'000u) << "page 0 is not the workload's";
    if (step < 10'000'000u) {
        EXPECT_TRUE(bytes == testsupport::workloadFileAfter(pageSize, step))
            << "the file is not the one of step " << step;
    }
    return step;
}

class JournalKillTest : public ::testing::TestWithParam<uint32_t> {};

INSTANTIATE_TEST_SUITE_P(PageSizes, JournalKillTest, ::testing::Values(2048u, 4096u));

TEST_P(JournalKillTest, AWriterKilledAtRandomMomentsLeavesWholeTransactions) {
    const uint32_t pageSize = GetParam();
    testsupport::ScratchDir dir;
    const std::string database = (dir.path() / "cards.mdb").string();
    const std::string log = (dir.path() / "writer.log").string();
    {
        Bytes start = testsupport::workloadStartFile(pageSize);
        std::ofstream out(database, std::ios::binary);
        out.write(reinterpret_cast<const char*>(start.data()),
                  static_cast<std::streamsize>(start.size()));
    }
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    uint64_t committed = 0;
    int kills = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end || kills < 6) {
        const uint64_t stepBefore = stepOnDisk(database);
        pid_t pid = startWriter(database, pageSize, log);
        ASSERT_GT(pid, 0) << "cannot start " << GF_JOURNAL_CRASH_WRITER;
        // Mostly once the writer has got going (a sanitizer build starts
        // slowly), sometimes while it may still be recovering.
        if (random() % 4 != 0) {
            const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (stepOnDisk(database) == stepBefore &&
                   std::chrono::steady_clock::now() < patience) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << readAll(log);
        ++kills;
        // Every other time the next writer finds the mess itself, so a kill
        // can land in its recovery too.
        if (kills % 2 == 0) {
            uint64_t step = recoverAndCheck(database, pageSize);
            ASSERT_FALSE(HasFailure()) << "after kill " << kills;
            EXPECT_GE(step, committed) << "a committed transaction was lost";
            committed = step;
        }
    }
    committed = std::max(committed, recoverAndCheck(database, pageSize));
    EXPECT_GT(committed, 0u) << "the writer never committed: " << readAll(log);
}

#else

TEST(JournalKillTest, NeedsTheWriterProgram) {
    GTEST_SKIP() << "built without the writer";
}

#endif

}  // namespace
