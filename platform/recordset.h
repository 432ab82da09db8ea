// The open recordset of a data control: one table's rows in storage order,
// a current position with BOF and EOF, and the row commands. Every command
// that leaves the current row first writes the changes of the bound controls
// (and a new row begun with addNew that was changed); when that write fails
// the command does not happen, a message says why, and the typed values stay.
//
//   position          bof  eof   current row
//   on a row           no   no   yes
//   past the end       no  yes   none
//   before the start  yes   no   none
//   empty table       yes  yes   none
//
// A new row begun with addNew counts as current (bof and eof both false)
// until it is written or dropped. Moving after writing it acts from the row
// that was current before addNew; where there was none, the move shows the
// new row. Each command costs the same whatever the table's size.
#pragma once

#include <QString>

namespace platform {

class DataControl;

class Recordset {
  public:
    explicit Recordset(DataControl& owner) : owner_(owner) {}
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    bool bof() const;
    bool eof() const;
    // A row (stored or new) is current.
    bool hasCurrentRow() const { return !bof() && !eof(); }
    // A row begun with addNew waits to be written.
    bool newRowPending() const;

    // Each returns false when it did not happen (its message already shown).
    bool moveFirst();
    bool moveLast();
    bool moveNext();
    bool movePrevious();
    // Begins a blank row; the bound controls go blank. A pending new row the
    // player changed is written first.
    bool addNew();
    // Removes the current row from the table at once; a pending new row is
    // dropped instead (it was never written) and the table's first row shown.
    bool deleteCurrent();

    // The table this recordset reads, as the data control's RecordSource named it.
    QString tableName() const;

  private:
    DataControl& owner_;
};

}  // namespace platform
