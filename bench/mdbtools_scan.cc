/*
 * Counts a table's rows through libmdb: it opens the file, reads the catalog, binds every column,
 * fetches rows until none remain, then frees what it opened.
 */
#include "bench/mdbtools_scan.h"

#include <mdbtools.h>

#include <vector>

namespace bench {

long scanWithLibmdb(const std::string& file, const std::string& table) {
    MdbHandle* mdb = mdb_open(file.c_str(), MDB_NOFLAGS);
    if (mdb == nullptr) return -1;
    long rows = -1;
    // A writable, null-terminated copy of the name, for the char* the call takes.
    std::vector<char> name(table.begin(), table.end());
    name.push_back('\0');
    if (mdb_read_catalog(mdb, MDB_TABLE) != nullptr) {
        if (MdbTableDef* def = mdb_read_table_by_name(mdb, name.data(), MDB_TABLE)) {
            mdb_read_columns(def);
            mdb_rewind_table(def);
            std::vector<std::vector<char>> buffers(def->num_cols, std::vector<char>(MDB_BIND_SIZE));
            std::vector<int> lengths(def->num_cols);
            for (unsigned i = 0; i < def->num_cols; ++i) {
                // libmdb numbers columns from 1, so buffer i serves column i + 1.
                mdb_bind_column(def, static_cast<int>(i + 1), buffers[i].data(), &lengths[i]);
            }
            // rows stays -1 unless both the catalog and the table could be read.
            rows = 0;
            while (mdb_fetch_row(def)) ++rows;
            mdb_free_tabledef(def);
        }
    }
    mdb_close(mdb);
    return rows;
}

}  // namespace bench
