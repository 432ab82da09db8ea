/*
 * Maps a path to the absolute, link-free name realpath gives it. A file not made yet gets its
 * folder resolved and the last name put back on, and any other failure returns the path unchanged.
 */
#include "jet/io/resolved_path.h"

#include <stdlib.h>

#include <cerrno>
#include <memory>

namespace jet {
namespace {

struct FreeDeleter {
    void operator()(char* text) const { ::free(text); }
};

bool resolve(const std::string& path, std::string& out) {
    std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) return false;
    out = resolved.get();
    return true;
}

}  // namespace

std::string resolvedPath(const std::string& path) {
    std::string resolved;
    if (resolve(path, resolved)) return resolved;
    if (errno != ENOENT) return path;
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (name.empty() || name == "." || name == ".." || !resolve(folder, resolved)) return path;
    // The root already ends in a slash: folder "/" and name "a" give "/a", not "//a".
    return resolved == "/" ? "/" + name : resolved + "/" + name;
}

}  // namespace jet
