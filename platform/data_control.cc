#include "platform/data_control.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "jet/database.h"
#include "platform/check_box.h"
#include "platform/field_value.h"
#include "platform/form.h"
#include "platform/message_box.h"
#include "platform/qt_text.h"
#include "platform/text_box.h"

namespace platform {

namespace {

// A text box or check box of the form whose DataField names a field.
struct Binding {
    Control* control = nullptr;
    TextBox* textBox = nullptr;
    CheckBox* checkBox = nullptr;
    QString field;
    int bindingChanges = 0;
};

std::vector<Binding> boundControls(const Form& form) {
    std::vector<Binding> bindings;
    for (const auto& control : form.controls()) {
        if (auto* box = dynamic_cast<TextBox*>(control.get())) {
            if (!box->dataField().isEmpty()) {
                bindings.push_back({box, box, nullptr, box->dataField(), box->bindingChanges()});
            }
        } else if (auto* check = dynamic_cast<CheckBox*>(control.get())) {
            if (!check->dataField().isEmpty()) {
                bindings.push_back(
                    {check, nullptr, check, check->dataField(), check->bindingChanges()});
            }
        }
    }
    return bindings;
}

void setAcceptsInput(Control* control, bool accepts) {
    if (auto* box = dynamic_cast<TextBox*>(control)) box->setAcceptsTyping(accepts);
    if (auto* check = dynamic_cast<CheckBox*>(control)) check->setAcceptsClicks(accepts);
}

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString engineText(const jet::Status& status) {
    return QString::fromStdString(status.message());
}

// Equal values; a float or double compared by its bits, so that a NaN read
// twice is the same value.
bool sameValue(const jet::Value& a, const jet::Value& b) {
    if (a.index() != b.index()) return false;
    if (const auto* x = std::get_if<double>(&a)) {
        return std::memcmp(x, &std::get<double>(b), sizeof(double)) == 0;
    }
    if (const auto* x = std::get_if<float>(&a)) {
        return std::memcmp(x, &std::get<float>(b), sizeof(float)) == 0;
    }
    return a == b;
}

QString tableUnreadable(const std::string& table, const QString& databaseName,
                        const jet::Status& status) {
    return QStringLiteral("Table %1 of %2 could not be read.\n\n%3")
        .arg(quoted(QString::fromStdString(table)), quoted(databaseName), engineText(status));
}

}  // namespace

// What the data control holds between commands.
class DataControlState {
  public:
    // What a bound control was last given, to tell the player's changes.
    struct Shown {
        int bindingChanges = 0;  // the control's binding when it was filled
        QString text;
        int flag = 0;
    };

    std::unique_ptr<jet::Database> database;
    std::unique_ptr<jet::Cursor> cursor;
    std::string table;  // the open table's own name
    std::string path;   // the database file's full path
    QString source;     // the RecordSource that opened it
    bool newRow = false;
    bool rowDeleted = false;
    std::map<const Control*, Shown> shown;
    // The stored row's values as read when it was shown (or last written),
    // by column; a value that could not be read is none. A write or delete
    // goes ahead only while the row still holds them.
    std::vector<std::optional<jet::Value>> shownRow;
    std::set<Control*> refusingInput;
};

DataControl::DataControl(Form& form, const ControlDesign& design)
    : Control(form, design),
      caption_(toQString(design.caption)),
      connect_(toQString(design.connect)),
      databaseName_(toQString(design.databaseName)),
      recordSource_(toQString(design.recordSource)),
      exclusive_(design.exclusive),
      readOnly_(design.readOnly),
      state_(std::make_unique<DataControlState>()) {}

DataControl::~DataControl() = default;

Recordset* DataControl::recordset() {
    return recordset_.get();
}

bool DataControl::rowBof() const {
    if (state_->newRow) return false;
    return state_->cursor == nullptr || state_->cursor->bof();
}

bool DataControl::rowEof() const {
    if (state_->newRow) return false;
    return state_->cursor == nullptr || state_->cursor->eof();
}

bool DataControl::newRowPending() const {
    return state_->newRow;
}

QString DataControl::openTableName() const {
    return state_->source;
}

bool DataControl::hasCurrentRow() const {
    if (state_->cursor == nullptr) return false;
    return state_->newRow || (state_->cursor->hasRow() && !state_->rowDeleted);
}

void DataControl::report(const QString& text) const {
    const QString title = toQString(form().design().caption);
    showMessage(title.isEmpty() ? QString::fromStdString(name()) : title, text);
}

// Whether the current row still holds what was read when it was shown;
// called under the write lock, so the answer holds until the change is
// made. A row another program changed or deleted meanwhile is not the one
// the player saw, nor is a new row that took a deleted row's slot: its
// values differ. `problem` says why a row could not be read.
DataControl::RowNow DataControl::rowNow(QString& problem) {
    DataControlState& state = *state_;
    const jet::Status at = state.cursor->moveTo(state.cursor->rowId());
    if (!at) {
        problem = engineText(at);
        // A slot that holds no live row reads as damaged or missing.
        const auto code = at.code();
        return code == jet::Status::Code::Corruption || code == jet::Status::Code::NotFound
                   ? RowNow::Gone
                   : RowNow::Unreadable;
    }
    const auto& columns = state.cursor->def().columns;
    if (state.shownRow.size() != columns.size()) return RowNow::Changed;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!state.shownRow[i]) continue;
        auto value = state.cursor->value(columns[i].name);
        if (!value) {
            problem = engineText(value.status());
            return RowNow::Unreadable;
        }
        if (!sameValue(*value, *state.shownRow[i])) return RowNow::Changed;
    }
    return RowNow::AsShown;
}

void DataControl::noteRowShown() {
    DataControlState& state = *state_;
    state.shownRow.clear();
    if (state.cursor == nullptr || !state.cursor->hasRow() || state.rowDeleted) return;
    state.shownRow.resize(state.cursor->def().columns.size());
    auto values = state.cursor->values();
    if (!values || values->size() != state.shownRow.size()) return;
    for (size_t i = 0; i < values->size(); ++i) state.shownRow[i] = std::move((*values)[i]);
}

void DataControl::reportRowNotAsShown(RowNow now, const QString& problem, const QString& failed) {
    DataControlState& state = *state_;
    const QString place =
        failed.arg(quoted(QString::fromStdString(state.table)), quoted(databaseName_));
    switch (now) {
        case RowNow::AsShown:
            return;
        case RowNow::Gone:
            // Nothing of the player's can go into a row that is not there.
            state.rowDeleted = true;
            showCurrentRow();
            report(place + QStringLiteral(": another program deleted the row after it was shown."));
            return;
        case RowNow::Changed:
            // Shown as it is now, for the player to make the changes again
            // over what the other program saved.
            showCurrentRow();
            report(place +
                   QStringLiteral(": another program changed the row after it was shown. It now "
                                  "shows what that program saved; make the changes again."));
            return;
        case RowNow::Unreadable:
            report(place + QStringLiteral(".\n\n") + problem);
            return;
    }
}

bool DataControl::changeRowAsShown(const std::function<jet::Status(jet::Transaction&)>& change,
                                   const QString& failed) {
    DataControlState& state = *state_;
    jet::Status status;
    RowNow now = RowNow::AsShown;
    QString problem;
    {
        auto transaction = state.database->beginTransaction();
        status = transaction.status();
        if (transaction) {
            now = rowNow(problem);
            if (now == RowNow::AsShown) {
                status = change(**transaction);
                if (status) status = (*transaction)->commit();
            }
        }
    }  // the write lock goes before any message is shown
    if (now != RowNow::AsShown) {
        reportRowNotAsShown(now, problem, failed);
        return false;
    }
    if (!status) {
        report(failed.arg(quoted(QString::fromStdString(state.table)), quoted(databaseName_)) +
               QStringLiteral(".\n\n") + engineText(status));
        return false;
    }
    return true;
}

bool DataControl::writePending() {
    return writeRow(true);
}

bool DataControl::writeRow(bool showNewRow) {
    DataControlState& state = *state_;
    if (!hasCurrentRow()) return true;
    const jet::TableDef& def = state.cursor->def();
    jet::ColumnValues changes;
    for (const Binding& binding : boundControls(form())) {
        const jet::Column* column = def.findColumn(binding.field.toStdString());
        const auto shown = state.shown.find(binding.control);
        if (column == nullptr || shown == state.shown.end() ||
            shown->second.bindingChanges != binding.bindingChanges) {
            continue;  // bound since the row was shown: nothing typed into it yet
        }
        if (binding.textBox != nullptr) {
            const QString text = binding.textBox->text();
            if (text == shown->second.text) continue;
            auto value = valueFromText(*column, text);
            if (!value) {
                report(QStringLiteral("The changes could not be saved into table %1 of %2.\n\n%3")
                           .arg(quoted(QString::fromStdString(state.table)), quoted(databaseName_),
                                engineText(value.status())));
                return false;
            }
            changes.emplace_back(column->name, std::move(*value));
        } else {
            if (binding.checkBox->value() == shown->second.flag) continue;
            changes.emplace_back(column->name, valueFromFlag(*column, binding.checkBox->value()));
        }
    }
    if (changes.empty()) return true;  // an unchanged new row stays pending, unwritten
    if (!state.database->fileStillAtPath()) {
        report(QStringLiteral("The changes could not be saved: the database file %1 is no longer "
                              "in the folder %2.")
                   .arg(quoted(databaseName_),
                        quoted(QDir::toNativeSeparators(
                            QFileInfo(QString::fromStdString(state.path)).absolutePath()))));
        return false;
    }

    std::optional<jet::RowId> inserted;
    if (state.newRow) {
        auto row = state.database->insertRow(state.table, changes);
        if (!row) {
            report(QStringLiteral("The changes could not be saved into table %1 of %2.\n\n%3")
                       .arg(quoted(QString::fromStdString(state.table)), quoted(databaseName_),
                            engineText(row.status())));
            return false;
        }
        inserted = *row;
    } else {
        const bool updated = changeRowAsShown(
            [&](jet::Transaction& transaction) {
                return transaction.updateRow(state.table, state.cursor->rowId(), changes);
            },
            QStringLiteral("The changes could not be saved into table %1 of %2"));
        if (!updated) return false;
    }
    // What is on screen is now what the row holds.
    for (const Binding& binding : boundControls(form())) {
        auto& shown = state.shown[binding.control];
        shown.bindingChanges = binding.bindingChanges;
        if (binding.textBox != nullptr) shown.text = binding.textBox->text();
        if (binding.checkBox != nullptr) shown.flag = binding.checkBox->value();
    }
    if (!inserted) {
        noteRowShown();
        return true;
    }
    state.newRow = false;
    // Where no row stood before addNew the new row becomes current; else the
    // row that stood there stays current, as a recordset keeps its place.
    const bool stoodOnRow = state.cursor->hasRow() && !state.rowDeleted;
    const jet::RowId standOn = showNewRow || !stoodOnRow ? *inserted : state.cursor->rowId();
    // The cursor's map of the table's pages predates the insert: read it anew.
    auto cursor = state.database->openTable(state.table);
    jet::Status found = cursor.status();
    if (cursor) {
        state.cursor = std::move(*cursor);
        found = state.cursor->moveTo(standOn);
        // The row that stood there is gone (another program deleted it): the
        // move goes on from the row just written, which is there, rather
        // than from the table's start, far from where the player was.
        if (!found && standOn != *inserted) found = state.cursor->moveTo(*inserted);
    }
    if (!found) {
        report(tableUnreadable(state.table, databaseName_, found));
    }
    state.rowDeleted = false;
    noteRowShown();
    return true;
}

bool DataControl::move(Step step) {
    DataControlState& state = *state_;
    if (state.cursor == nullptr) return false;
    const bool hadNewRow = state.newRow;
    const bool hadStoredRow = state.cursor->hasRow() && !state.rowDeleted;
    if (!writeRow(false)) return false;
    if (hadNewRow) {
        // A written new row moved the cursor onto itself when no row stood
        // before it; that row is what the move shows.
        const bool landedOnNewRow = !state.newRow && !hadStoredRow && state.cursor->hasRow();
        state.newRow = false;
        if (landedOnNewRow) {
            state.rowDeleted = false;
            showCurrentRow();
            return true;
        }
    }
    jet::Status status;
    switch (step) {
        case Step::First:
            status = state.cursor->moveFirst();
            break;
        case Step::Last:
            status = state.cursor->moveLast();
            break;
        case Step::Next:
            status = state.cursor->moveNext();
            break;
        case Step::Previous:
            status = state.cursor->movePrevious();
            break;
    }
    if (!status) {
        report(tableUnreadable(state.table, databaseName_, status));
        return false;
    }
    state.rowDeleted = false;
    showCurrentRow();
    return true;
}

bool DataControl::beginNewRow() {
    DataControlState& state = *state_;
    if (state.cursor == nullptr) return false;
    if (!writeRow(false)) return false;
    state.newRow = true;
    showCurrentRow();
    return true;
}

bool DataControl::deleteRow() {
    DataControlState& state = *state_;
    if (state.cursor == nullptr) return false;
    if (state.newRow) {
        // Never written: dropping it is all there is to do.
        state.newRow = false;
        const jet::Status status = state.cursor->moveFirst();
        state.rowDeleted = false;
        showCurrentRow();
        if (!status) {
            report(tableUnreadable(state.table, databaseName_, status));
        }
        return status.isOk();
    }
    if (!hasCurrentRow()) return false;
    if (!state.database->fileStillAtPath()) {
        report(QStringLiteral("The row could not be deleted: the database file %1 is no longer "
                              "in the folder %2.")
                   .arg(quoted(databaseName_),
                        quoted(QDir::toNativeSeparators(
                            QFileInfo(QString::fromStdString(state.path)).absolutePath()))));
        return false;
    }
    const bool deleted = changeRowAsShown(
        [&](jet::Transaction& transaction) {
            return transaction.deleteRow(state.table, state.cursor->rowId());
        },
        QStringLiteral("The row could not be deleted from table %1 of %2"));
    if (!deleted) return false;
    state.rowDeleted = true;
    showCurrentRow();
    return true;
}

bool DataControl::refresh() {
    DataControlState& state = *state_;
    if (!writeRow(true)) return false;
    const bool keepNewRow = state.newRow && !sourceSet_;
    sourceSet_ = false;
    const std::string previousTable = state.table;
    state.cursor.reset();
    state.database.reset();
    state.table.clear();
    state.source.clear();
    state.newRow = false;
    state.rowDeleted = false;
    if (!openTable()) {
        recordset_.reset();
        showCurrentRow();
        return false;
    }
    if (!recordset_) recordset_ = std::make_unique<Recordset>(*this);
    // The blank row begun for an empty table survives the refreshes that
    // follow it, so the player can type the table's first row at once.
    state.newRow = keepNewRow && jet::namesMatch(previousTable, state.table) &&
                   state.cursor->bof() && state.cursor->eof();
    showCurrentRow();
    return true;
}

bool DataControl::openTable() {
    DataControlState& state = *state_;
    const QString path = QDir::current().absoluteFilePath(databaseName_);
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    if (recordSource_.isEmpty()) {
        report(QStringLiteral("No table is named for %1 to open.")
                   .arg(quoted(QString::fromStdString(name()))));
        return false;
    }
    if (!QFileInfo(path).isFile()) {
        report(QStringLiteral("The database file %1 was not found in the folder %2.")
                   .arg(quoted(databaseName_), quoted(folder)));
        return false;
    }
    const std::string filePath = QFile::encodeName(path).toStdString();
    jet::DatabaseOptions options;
    options.mode = readOnly_ ? jet::OpenMode::ReadOnly : jet::OpenMode::ReadWrite;
    auto database = jet::Database::open(filePath, options);
    if (!database) {
        report(QStringLiteral("The database file %1 in the folder %2 could not be opened.\n\n%3")
                   .arg(quoted(databaseName_), quoted(folder), engineText(database.status())));
        return false;
    }
    auto cursor = (*database)->openTable(recordSource_.toStdString());
    if (!cursor) {
        if (cursor.status().code() == jet::Status::Code::NotFound) {
            report(QStringLiteral("The table %1 was not found in the database file %2.")
                       .arg(quoted(recordSource_), quoted(databaseName_)));
        } else {
            report(QStringLiteral("The table %1 of %2 could not be opened.\n\n%3")
                       .arg(quoted(recordSource_), quoted(databaseName_),
                            engineText(cursor.status())));
        }
        return false;
    }
    state.database = std::move(*database);
    state.cursor = std::move(*cursor);
    state.table = state.cursor->def().name;
    state.source = recordSource_;
    state.path = filePath;
    return true;
}

void DataControl::showCurrentRow() {
    DataControlState& state = *state_;
    const bool current = hasCurrentRow();
    const bool storedRow = current && !state.newRow;
    QStringList problems;
    std::set<Control*> bound;
    // What the previous row showed says nothing about this one: a control
    // bound later compares with nothing, so only typing into it is a change.
    state.shown.clear();
    state.shownRow.clear();
    if (storedRow) noteRowShown();
    for (const Binding& binding : boundControls(form())) {
        const jet::Column* column = nullptr;
        if (state.cursor != nullptr) {
            column = state.cursor->def().findColumn(binding.field.toStdString());
            if (column == nullptr || !isBindable(*column)) {
                problems
                    << (column == nullptr
                            ? QStringLiteral("The field %1 was not found in table %2.")
                            : QStringLiteral(
                                  "The field %1 of table %2 holds data a control cannot show."))
                           .arg(quoted(binding.field), quoted(QString::fromStdString(state.table)));
                // Left unbound, the control no longer touches the table.
                if (binding.textBox != nullptr) binding.textBox->setDataField({});
                if (binding.checkBox != nullptr) binding.checkBox->setDataField({});
                state.shown.erase(binding.control);
                continue;
            }
        }
        jet::Value value = jet::Null{};
        const size_t index =
            storedRow ? static_cast<size_t>(column - state.cursor->def().columns.data()) : 0;
        if (storedRow && index < state.shownRow.size() && state.shownRow[index]) {
            value = *state.shownRow[index];
        } else if (storedRow) {
            auto read = state.cursor->value(column->name);
            if (read) {
                value = std::move(*read);
                if (index < state.shownRow.size()) state.shownRow[index] = value;
            } else {
                problems << tableUnreadable(state.table, databaseName_, read.status());
            }
        }
        DataControlState::Shown shown{binding.bindingChanges, {}, 0};
        if (binding.textBox != nullptr) {
            binding.textBox->setText(fieldText(value));
            shown.text = binding.textBox->text();
        } else {
            binding.checkBox->setValue(fieldFlag(value));
            shown.flag = binding.checkBox->value();
        }
        state.shown[binding.control] = shown;
        bound.insert(binding.control);
        // Nothing typed where no row stands could ever be saved.
        setAcceptsInput(binding.control, current);
        if (current) {
            state.refusingInput.erase(binding.control);
        } else {
            state.refusingInput.insert(binding.control);
        }
    }
    for (auto it = state.refusingInput.begin(); it != state.refusingInput.end();) {
        if (bound.count(*it) == 0) {
            setAcceptsInput(*it, true);
            it = state.refusingInput.erase(it);
        } else {
            ++it;
        }
    }
    problems.removeDuplicates();
    if (!problems.isEmpty()) report(problems.join(QStringLiteral("\n")));
}

}  // namespace platform
