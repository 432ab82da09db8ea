#include "platform/data_control.h"

#include "platform/qt_text.h"

namespace platform {

class DataControlState {};

DataControl::DataControl(Form& form, const ControlDesign& design)
    : Control(form, design),
      caption_(toQString(design.caption)),
      connect_(toQString(design.connect)),
      databaseName_(toQString(design.databaseName)),
      recordSource_(toQString(design.recordSource)),
      exclusive_(design.exclusive),
      readOnly_(design.readOnly) {}

DataControl::~DataControl() = default;

bool DataControl::refresh() {
    return false;
}

Recordset* DataControl::recordset() {
    return recordset_.get();
}

bool DataControl::writePending() {
    return true;
}

bool Recordset::bof() const {
    return true;
}
bool Recordset::eof() const {
    return true;
}
bool Recordset::newRowPending() const {
    return false;
}
bool Recordset::moveFirst() {
    return false;
}
bool Recordset::moveLast() {
    return false;
}
bool Recordset::moveNext() {
    return false;
}
bool Recordset::movePrevious() {
    return false;
}
bool Recordset::addNew() {
    return false;
}
bool Recordset::deleteCurrent() {
    return false;
}
QString Recordset::tableName() const {
    return owner_.recordSource();
}

}  // namespace platform
