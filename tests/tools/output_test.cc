#include "tools/jetdb/output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace jetdb {
namespace {

// What can be read from a non-blocking pipe right now.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

class LineOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::pipe(fds_), 0);
        ASSERT_EQ(::fcntl(fds_[0], F_SETFL, O_NONBLOCK), 0);
        // Room for more than one block, so that a write never waits for a reader.
        ASSERT_GE(::fcntl(fds_[1], F_SETPIPE_SZ, 1 << 18), 1 << 18);
    }
    void TearDown() override {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int fds_[2] = {-1, -1};
};

// A reader at the other end of a pipe sees the first row at once, however
// long the rest takes; later rows go out in blocks.
TEST_F(LineOutputTest, WritesTheFirstLineAtOnceThenInBlocks) {
    LineOutput out(fds_[1]);
    out.buffer() += "{\"Name\":\"first\"}";
    ASSERT_TRUE(out.endLine().isOk());
    EXPECT_EQ(drain(fds_[0]), "{\"Name\":\"first\"}\n");

    out.buffer() += "second";
    ASSERT_TRUE(out.endLine().isOk());
    EXPECT_EQ(drain(fds_[0]), "");
    ASSERT_TRUE(out.flush().isOk());
    EXPECT_EQ(drain(fds_[0]), "second\n");
}

TEST_F(LineOutputTest, WritesABlockOnceItIsFull) {
    LineOutput out(fds_[1]);
    ASSERT_TRUE(out.endLine().isOk());
    EXPECT_EQ(drain(fds_[0]), "\n");
    const std::string line(999, 'x');
    size_t written = 0;
    std::string seen;
    while (seen.empty() && written < 1000) {
        out.buffer() += line;
        ASSERT_TRUE(out.endLine().isOk());
        ++written;
        seen = drain(fds_[0]);
    }
    EXPECT_GT(written, 60u);  // a block is 64 KiB
    std::string expected;
    for (size_t i = 0; i < written; ++i) expected += line + "\n";
    EXPECT_EQ(seen, expected);
}

TEST(LineOutput, ReportsAFailedWrite) {
    const int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "no /dev/full";
    LineOutput out(fd);
    out.buffer() += "row";
    const jet::Status status = out.endLine();
    ::close(fd);
    EXPECT_FALSE(status.isOk());
    EXPECT_NE(status.message().find("cannot write the output"), std::string::npos)
        << status.message();
}

}  // namespace
}  // namespace jetdb
