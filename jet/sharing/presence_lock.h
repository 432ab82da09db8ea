// A shared lock that each of our users of a database holds on one byte of
// the database file itself, far beyond any Jet file's end (Jet locks no byte
// of it), for as long as it has the database open. Readers hold it too, even
// where no lock file could be joined, so the last user of the lock file can
// tell whether someone still reads the database and must keep the journal
// whose header tells them of changes.
#pragma once

#include <memory>
#include <string>

#include "jet/file.h"
#include "jet/result.h"

namespace jet {

class PresenceLock {
  public:
    static Result<std::unique_ptr<PresenceLock>> take(const std::string& databasePath);
    PresenceLock(const PresenceLock&) = delete;
    PresenceLock& operator=(const PresenceLock&) = delete;

    // True when another open of ours holds its presence lock.
    Result<bool> othersPresent();

  private:
    explicit PresenceLock(std::unique_ptr<File> database) : database_(std::move(database)) {}

    std::unique_ptr<File> database_;  // an open of our own, holding the lock
};

}  // namespace jet
