/*
 * Spawns a program found through PATH, sends its standard output to a file and its standard error
 * to /dev/null, and waits for it to end.
 */
#include "bench/process_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

namespace {

int run(const std::vector<std::string>& argv, const char* outputPath) {
    std::vector<char*> args;
    // Pointing into the strings is enough, since argv outlives the spawn; the trailing null ends
    // the list as exec requires.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC empties an existing output file before the child writes.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath,
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    // A child killed by a signal has no exit status, so it counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int runQuietly(const std::vector<std::string>& argv) {
    return run(argv, "/dev/null");
}

int runWritingTo(const std::vector<std::string>& argv, const std::string& outputPath) {
    return run(argv, outputPath.c_str());
}

}  // namespace bench
