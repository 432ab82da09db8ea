// mdbtools' library as an in-process peer: scans a table the way mdb-export
// does, with every column bound to a text buffer and every row fetched.
#pragma once

#include <string>

namespace bench {

// The number of rows read, or -1 when the file or the table cannot be opened.
long scanWithLibmdb(const std::string& file, const std::string& table);

}  // namespace bench
