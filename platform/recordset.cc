/*
 * Forwards every position query and row command to the owning data control, which keeps the
 * position, writes pending changes and shows any message; the recordset holds only that reference
 * and adds nothing to the answers.
 */
#include "platform/recordset.h"

#include "platform/data_control.h"

namespace platform {

bool Recordset::bof() const {
    return owner_.rowBof();
}

bool Recordset::eof() const {
    return owner_.rowEof();
}

bool Recordset::newRowPending() const {
    return owner_.newRowPending();
}

// Each move returns the data control's answer: false when the move did not happen.
bool Recordset::moveFirst() {
    return owner_.move(DataControl::Step::First);
}

bool Recordset::moveLast() {
    return owner_.move(DataControl::Step::Last);
}

bool Recordset::moveNext() {
    return owner_.move(DataControl::Step::Next);
}

bool Recordset::movePrevious() {
    return owner_.move(DataControl::Step::Previous);
}

bool Recordset::addNew() {
    return owner_.beginNewRow();
}

bool Recordset::deleteCurrent() {
    return owner_.deleteRow();
}

QString Recordset::tableName() const {
    return owner_.openTableName();
}

}  // namespace platform
