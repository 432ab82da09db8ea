// The data control: opens one table of an Access database through our
// engine and passes its rows to the text boxes and check boxes of its form
// whose DataField names a field of that table. The control is never shown.
//
//   setRecordSource("VorrsOrsk");   // takes effect at the next refresh()
//   refresh();                      // opens the table, shows its first row
//   recordset()->moveNext();        // writes changed bound values, then moves
//
// Whenever a row becomes current every bound control, hidden ones included,
// receives its field's value through setText / setValue, so its events fire.
// While no row is current the bound controls show empty and refuse typing.
// Failures (a missing file, table or field, a value a field cannot hold, a
// busy or vanished file) are shown in a message box naming what failed.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "platform/control.h"
#include "platform/recordset.h"

namespace jet {
class Status;
class Transaction;
}  // namespace jet

namespace platform {

class DataControlState;

class DataControl : public Control {
  public:
    DataControl(Form& form, const ControlDesign& design);
    ~DataControl() override;

    // Never shown, also when its window is enlarged.
    QWidget* widget() const override { return nullptr; }
    bool visible() const override { return false; }
    void setVisible(bool) override {}

    // Design-time properties.
    QString caption() const { return caption_; }
    QString connect() const { return connect_; }
    bool exclusive() const { return exclusive_; }
    bool readOnly() const { return readOnly_; }

    // The database file, relative to the process's working directory.
    QString databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& name) { databaseName_ = name; }

    // The table to open; takes effect at the next refresh().
    QString recordSource() const { return recordSource_; }
    void setRecordSource(const QString& source) {
        recordSource_ = source;
        sourceSet_ = true;
    }

    // Writes the pending changes, then opens the table named by RecordSource
    // anew (so changes made meanwhile by another program appear) and makes
    // its first row current. A new row begun with addNew that the player has
    // not changed stays pending when RecordSource has not been set since the
    // last refresh and the table is still empty; setting RecordSource drops
    // it, so the reopened table shows as empty. Returns false (message shown) when the write or the
    // open failed; after a failed open no table is open.
    bool refresh();

    // The open recordset; null until a table has been opened.
    Recordset* recordset();

    // Writes the changed values of the bound controls into the current row,
    // and a pending new row the player changed. True when everything is
    // written (or nothing was pending); false when the write failed, the
    // message already shown and the typed values still on screen.
    bool writePending();

  private:
    friend class Recordset;

    enum class Step { First, Last, Next, Previous };

    // The recordset's commands (see recordset.h).
    bool rowBof() const;
    bool rowEof() const;
    bool newRowPending() const;
    bool move(Step step);
    bool beginNewRow();
    bool deleteRow();
    QString openTableName() const;

    bool hasCurrentRow() const;
    // Writes the current row's changes, or the pending new row if changed.
    // With `showNewRow` the recordset then stands on a row it inserted.
    bool writeRow(bool showNewRow);
    bool openTable();
    // Gives every bound control its field's value from the current row.
    void showCurrentRow();
    // Keeps the current row's values as read now: what a write or delete
    // requires it still to hold.
    void noteRowShown();
    // What became of the row shown, read under the write lock; `problem`
    // says why it could not be read.
    enum class RowNow { AsShown, Changed, Gone, Unreadable };
    RowNow rowNow(QString& problem);
    // After a write or delete refused because the row is no longer the one
    // shown: shows the row as it is and says why. `failed` is the message's
    // start, with the table and file to fill in.
    void reportRowNotAsShown(RowNow now, const QString& problem, const QString& failed);
    // Makes `change` to the current stored row in a transaction of its own,
    // only while the row still holds what was shown. False (message shown,
    // starting with `failed`) when it was refused or failed.
    bool changeRowAsShown(const std::function<jet::Status(jet::Transaction&)>& change,
                          const QString& failed);
    void report(const QString& text) const;

    QString caption_;
    QString connect_;
    QString databaseName_;
    QString recordSource_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool sourceSet_ = false;  // RecordSource set since the last refresh
    std::unique_ptr<DataControlState> state_;
    std::unique_ptr<Recordset> recordset_;
};

}  // namespace platform
