// The pages of a write in progress, seen as a read-only File: pages the write
// has changed as it changed them, the others as committed. Lets the readers
// that take a PageCache (a table's definition) see the changes made earlier
// in the same transaction, such as a row count or the last AutoNumber.
#pragma once

#include <memory>
#include <string>

#include "jet/file.h"
#include "jet/pages/transaction_pages.h"

namespace jet {

// The File reads whole pages only; it must not outlive `pages`.
std::unique_ptr<File> makeTransactionPageFile(TransactionPages& pages, std::string name);

}  // namespace jet
