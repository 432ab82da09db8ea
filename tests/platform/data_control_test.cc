// The data control over real files made by the engine, Jet 4 and Jet 3: the
// table of positions driven through the recordset, bound controls filled
// from each row (hidden ones too) and their changes written before a move,
// new rows, deletes, refreshes, missing file, table and field, refused
// values, and the file read back through the engine afterwards.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "jet/codec/date_text.h"
#include "jet/create/database_creator.h"
#include "jet/database.h"
#include "platform/field_value.h"
#include "platform/form.h"
#include "platform/form_runtime.h"
#include "platform/message_box.h"
#include "tests/support/fixtures.h"

using namespace platform;

namespace {

// Text6 is designed invisible so the tests can check that hidden bound controls are still filled,
// and Text7 is never bound. The data control names 1.mdb without a folder, so it resolves against
// the working directory that Rig sets to the scratch folder. Its record source is empty, so it has
// no recordset until a table is named.
const std::array kCardControls{
    ControlDesign{.name = "Text1", .kind = ControlKind::TextBox, .place = {120, 120, 1455, 285}},
    ControlDesign{.name = "Text2",
                  .kind = ControlKind::TextBox,
                  .place = {120, 480, 1455, 855},
                  .multiLine = true},
    ControlDesign{.name = "Text3", .kind = ControlKind::TextBox, .place = {120, 1440, 1455, 285}},
    ControlDesign{.name = "Check1", .kind = ControlKind::CheckBox, .place = {1800, 120, 1215, 255}},
    ControlDesign{.name = "Check2", .kind = ControlKind::CheckBox, .place = {1800, 480, 1215, 255}},
    ControlDesign{.name = "Text4", .kind = ControlKind::TextBox, .place = {1800, 840, 1455, 285}},
    ControlDesign{.name = "Text5", .kind = ControlKind::TextBox, .place = {1800, 1200, 1455, 285}},
    ControlDesign{.name = "Text6",
                  .kind = ControlKind::TextBox,
                  .place = {1800, 1560, 1455, 285},
                  .visible = false},
    ControlDesign{.name = "Text7", .kind = ControlKind::TextBox, .place = {120, 1800, 1455, 285}},
    ControlDesign{.name = "Data1",
                  .kind = ControlKind::Data,
                  .place = {120, 9000, 1215, 375},
                  .caption = "Data1",
                  .connect = "Access",
                  .databaseName = "1.mdb",
                  .recordSource = ""},
};

// Rig registers this design and loads it by the name Form2.
const platform::FormDesign kCardForm{.name = "Form2",
                                     .caption = "Cards",
                                     .clientArea = {1440, 1440, 4800, 4200},
                                     .controls = kCardControls};

// Control, field: Text7 stays unbound throughout.
const std::array<std::pair<const char*, const char*>, 8> kBindings{{
    {"Text1", "Name"},
    {"Text2", "CardText"},
    {"Text3", "DeployCost"},
    {"Check1", "Unique"},
    {"Check2", "Flag"},
    {"Text4", "Price"},
    {"Text5", "Played"},
    {"Text6", "Ratio"},
}};

// The parse result is dereferenced unchecked, so the text must parse; it is only called with a
// fixed literal.
jet::Value when(const char* text) {
    return jet::DateTime{*jet::parseDateTimeText(text)};
}

// Values follow cardTable's column order, ID first as Null. The memo holds a CRLF line break so
// multi-line text can be checked on the way back. Currency{125000} is the Price that
// everyBoundControlShowsItsField expects Text4 to show as "12.5". Every card has Ratio 0.1.
std::vector<jet::Value> card(const char* name, jet::Value cost, bool unique, jet::Value flag) {
    return {jet::Null{},
            std::string(name),
            std::string(name) + " text\r\nsecond line",
            std::move(cost),
            unique,
            std::move(flag),
            jet::Currency{125000},
            when("2024-03-01 13:45:00"),
            0.1};
}

// Name is Text of length 10, which is why "Elevenchars" (11 characters) is refused in
// refusedValuesKeepTheCard. Besides PrimaryKey on ID, there is a second index named Name on the
// Name column.
jet::NewTable cardTable(std::string name, std::vector<std::vector<jet::Value>> rows) {
    return {std::move(name),
            {{"ID", jet::ColumnType::Long, 0, true},
             {"Name", jet::ColumnType::Text, 10},
             {"CardText", jet::ColumnType::Memo},
             {"DeployCost", jet::ColumnType::Long},
             {"Unique", jet::ColumnType::Boolean},
             {"Flag", jet::ColumnType::Integer},
             {"Price", jet::ColumnType::Currency},
             {"Played", jet::ColumnType::DateTime},
             {"Ratio", jet::ColumnType::Double}},
            {{"PrimaryKey", {{"ID"}}, true, true}, {"Name", {{"Name"}}}},
            std::move(rows)};
}

// Cards: A, B, C. One: a single card. Empty: no card.
void makeCardFile(const std::filesystem::path& path, jet::JetVersion version) {
    // Card B has a Null DeployCost, shown as an empty Text3. C's Flag of -1 is what the check box
    // test reads as checked.
    const std::vector<jet::NewTable> tables{
        cardTable("Cards", {card("A", int32_t{3}, true, int16_t{0}),
                            card("B", jet::Null{}, false, int16_t{1}),
                            card("C", int32_t{5}, false, int16_t{-1})}),
        cardTable("One", {card("Solo", int32_t{1}, false, int16_t{0})}),
        cardTable("Empty", {}),
    };
    // QVERIFY2 returns only from this helper, so Rig's constructor carries on even if creation
    // failed; the later opens of the data control then fail instead.
    QVERIFY2(jet::createDatabase(path.string(), version, tables).isOk(), "card file made");
}

// A column of a table as the bound text boxes show it, in storage order.
QStringList columnTexts(const std::filesystem::path& path, const char* table, const char* column) {
    // Opens its own read-only database on every call, so it reads the file, not the form's
    // recordset. An open or table error becomes the single entry of the list so a QCOMPARE prints
    // it, and an unreadable value shows as "?". The moveNext result is ignored; the loop ends when
    // hasRow turns false.
    QStringList texts;
    auto db = jet::Database::open(path.string());
    if (!db) return {QString::fromStdString(db.status().message())};
    auto cursor = (*db)->openTable(table);
    if (!cursor) return {QString::fromStdString(cursor.status().message())};
    for (; (*cursor)->hasRow(); (void)(*cursor)->moveNext()) {
        auto value = (*cursor)->value(column);
        texts << (value ? fieldText(*value) : QStringLiteral("?"));
    }
    return texts;
}

// One form with a bound data control over a fresh card file in a scratch
// folder, which is the working directory meanwhile.
struct Rig {
    testsupport::ScratchDir scratch;
    // Captured during member initialisation, before the constructor body changes the working
    // directory, so the destructor can put it back.
    QString previousDir = QDir::currentPath();
    FormRuntime runtime;
    Form* form = nullptr;
    QStringList messages;
    int text6Changes = 0;

    // The steps run in order: make the file, switch into the scratch folder so "1.mdb" resolves,
    // capture messages into `messages` instead of showing them, register the form with a hook that
    // counts Text6's Change events, load it, then bind unless `bind` is false.
    explicit Rig(jet::JetVersion version, bool bind = true) {
        makeCardFile(scratch.path() / "1.mdb", version);
        QDir::setCurrent(QString::fromStdString(scratch.path().string()));
        setMessagePresenter([this](const QString&, const QString& text) { messages << text; });
        runtime.registerForm(kCardForm, [this](Form& loaded) {
            loaded.textBox("Text6").onChange([this] { ++text6Changes; });
        });
        form = &runtime.load("Form2");
        if (bind) {
            for (const auto& [control, field] : kBindings) setDataField(control, field);
        }
    }
    // The presenter is cleared because its lambda captures this Rig; a later message would
    // otherwise reach a destroyed list.
    ~Rig() {
        setMessagePresenter({});
        QDir::setCurrent(previousDir);
    }

    // Any control that is not a text box is treated as a check box; only names from kCardControls
    // are passed in.
    void setDataField(const char* control, const char* field) {
        if (Control* found = form->find(control); found->kind() == ControlKind::TextBox) {
            form->textBox(control).setDataField(field);
        } else {
            form->checkBox(control).setDataField(field);
        }
    }
    DataControl& data() { return form->dataControl("Data1"); }
    // Dereferences the recordset, which stays null until an open succeeds, so this is only valid
    // after a successful open.
    Recordset& rs() { return *data().recordset(); }
    // Names the table, then returns whether the refresh succeeded, as missingFileTableAndField
    // relies on.
    bool open(const char* table) {
        data().setRecordSource(table);
        return data().refresh();
    }
    QString text(const char* name) { return form->textBox(name).text(); }
    QStringList column(const char* table, const char* name) {
        return columnTexts(scratch.path() / "1.mdb", table, name);
    }
    // Two marks for BOF and EOF, then Text1's text. For example, "-- A" is on card A, "-E " is
    // past the end with Text1 emptied, and "BE " is an empty table.
    QString position() {
        return QStringLiteral("%1%2 %3").arg(rs().bof() ? "B" : "-", rs().eof() ? "E" : "-",
                                             text("Text1"));
    }
};

// Selects all text and sends key clicks, so the old text is replaced the way a typing user would
// replace it, unlike setText. The widget cast is not checked; it is only called here on Text1.
void typeInto(TextBox& box, const QString& text) {
    auto* line = qobject_cast<QLineEdit*>(box.widget());
    line->selectAll();
    QTest::keyClicks(line, text);
}

// Each test paired with this data function runs once for Jet 4 and once for Jet 3.
void addVersions() {
    QTest::addColumn<jet::JetVersion>("version");
    QTest::newRow("Jet 4") << jet::JetVersion::Jet4;
    QTest::newRow("Jet 3") << jet::JetVersion::Jet3;
}

}  // namespace

// Lets JetVersion be stored in QTest data columns and read back with QFETCH.
Q_DECLARE_METATYPE(jet::JetVersion)

class DataControlTest : public QObject {
    Q_OBJECT

  private slots:
    // Built without bindings. The designed properties come through, there is no recordset before a
    // source is named, and the data control stays invisible even after the form is shown and
    // enlarged.
    void designedAsAHiddenControl() {
        Rig rig(jet::JetVersion::Jet4, false);
        DataControl& data = rig.data();
        QCOMPARE(data.caption(), QString("Data1"));
        QCOMPARE(data.connect(), QString("Access"));
        QCOMPARE(data.databaseName(), QString("1.mdb"));
        QCOMPARE(data.recordSource(), QString());
        QVERIFY(!data.exclusive() && !data.readOnly());
        QVERIFY(data.recordset() == nullptr);
        rig.form->setVisible(true);
        rig.form->window()->resize(2000, 2000);
        QVERIFY(!data.visible());
    }

    void positionsFollowTheMoves_data() { addVersions(); }
    // Moving past the end keeps "-E ", and previous from there returns to C. Previous from A
    // reaches BOF with Text1 empty, and next from BOF returns to A.
    void positionsFollowTheMoves() {
        QFETCH(jet::JetVersion, version);
        Rig rig(version);
        QVERIFY(rig.open("Cards"));
        // Each step and the position after it: BOF, EOF and the name shown.
        const std::vector<std::pair<const char*, const char*>> script{
            {"", "-- A"},        {"next", "-- B"},     {"next", "-- C"},  {"next", "-E "},
            {"next", "-E "},     {"previous", "-- C"}, {"first", "-- A"}, {"previous", "B- "},
            {"previous", "B- "}, {"next", "-- A"},     {"last", "-- C"},  {"previous", "-- B"},
        };
        // The empty step checks the position straight after the open, before any move.
        for (const auto& [step, expected] : script) {
            const std::string move = step;
            if (move == "next") rig.rs().moveNext();
            if (move == "previous") rig.rs().movePrevious();
            if (move == "first") rig.rs().moveFirst();
            if (move == "last") rig.rs().moveLast();
            QCOMPARE(rig.position(), QString(expected));
        }
        QVERIFY(rig.messages.isEmpty());
    }

    void emptyTableHasNeitherEnd_data() { addVersions(); }
    // In an empty table BOF and EOF are both true, and each of the four moves leaves them so.
    void emptyTableHasNeitherEnd() {
        QFETCH(jet::JetVersion, version);
        Rig rig(version);
        QVERIFY(rig.open("Empty"));
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(rig.position(), QString("BE "));
            (void)(i == 0   ? rig.rs().moveNext()
                   : i == 1 ? rig.rs().movePrevious()
                   : i == 2 ? rig.rs().moveFirst()
                            : rig.rs().moveLast());
        }
        QCOMPARE(rig.column("Empty", "Name"), QStringList());
    }

    void everyBoundControlShowsItsField() {
        Rig rig(jet::JetVersion::Jet4);
        QVERIFY(rig.open("Cards"));
        QCOMPARE(rig.text("Text2"), QString("A text\r\nsecond line"));
        QCOMPARE(rig.text("Text3"), QString("3"));
        QCOMPARE(rig.form->checkBox("Check1").value(), 1);
        QCOMPARE(rig.form->checkBox("Check2").value(), 0);
        QCOMPARE(rig.text("Text4"), QString("12.5"));
        QCOMPARE(rig.text("Text5"), QString("2024-03-01 13:45:00"));
        QCOMPARE(rig.text("Text6"), QString("0.1"));  // hidden, yet filled
        // B has the same Ratio 0.1 as A, so the Change counted here is raised by refilling Text6
        // even though its text stays "0.1".
        const int changes = rig.text6Changes;
        rig.rs().moveNext();
        QCOMPARE(rig.text6Changes, changes + 1);  // and its Change raised
        QCOMPARE(rig.text("Text3"), QString());   // NULL shows empty
        QCOMPARE(rig.form->checkBox("Check2").value(), 1);
        rig.rs().moveNext();
        // C stores -1 in the Integer Flag column, and the check box shows it as checked, just like
        // B's 1.
        QCOMPARE(rig.form->checkBox("Check2").value(), 1);  // -1 in a number column
    }

    void changesAreWrittenBeforeTheMove_data() { addVersions(); }
    // Each edited kind is tested here. Check2 set to 1 is stored as -1, an emptied Text3 stores
    // Null (shown ""), " 2.5 " is stored as 2.5, a date typed without a time is stored and read
    // back as that date alone, and Text7, being unbound, writes nothing.
    void changesAreWrittenBeforeTheMove() {
        QFETCH(jet::JetVersion, version);
        Rig rig(version);
        QVERIFY(rig.open("Cards"));
        typeInto(rig.form->textBox("Text1"), "Alpha");
        rig.form->checkBox("Check1").setValue(0);
        rig.form->checkBox("Check2").setValue(1);
        rig.form->textBox("Text3").setText("");
        rig.form->textBox("Text4").setText("7.25");
        rig.form->textBox("Text5").setText("2025-12-31");
        rig.form->textBox("Text6").setText(" 2.5 ");
        rig.form->textBox("Text7").setText("unbound");
        QVERIFY(rig.rs().moveNext());
        QCOMPARE(rig.column("Cards", "Name"), QStringList({"Alpha", "B", "C"}));
        QCOMPARE(rig.column("Cards", "Unique"), QStringList({"False", "False", "False"}));
        QCOMPARE(rig.column("Cards", "Flag"), QStringList({"-1", "1", "-1"}));
        QCOMPARE(rig.column("Cards", "DeployCost"), QStringList({"", "", "5"}));
        QCOMPARE(rig.column("Cards", "Price"), QStringList({"7.25", "12.5", "12.5"}));
        QCOMPARE(rig.column("Cards", "Played").first(), QString("2025-12-31"));
        QCOMPARE(rig.column("Cards", "Ratio"), QStringList({"2.5", "0.1", "0.1"}));
        // Moving on without a change writes nothing; shown values read back the same.
        rig.rs().movePrevious();
        QCOMPARE(rig.text("Text4"), QString("7.25"));
        rig.rs().moveLast();
        // CardText was never edited, so the earlier write left the memo untouched.
        QCOMPARE(rig.column("Cards", "CardText").first(), QString("A text\r\nsecond line"));
        QVERIFY(rig.messages.isEmpty());
    }

    void refusedValuesKeepTheCard_data() {
        QTest::addColumn<jet::JetVersion>("version");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        // Name holds 10 characters and the value has 11.
        QTest::newRow("too long") << jet::JetVersion::Jet4 << "Text1"
                                  << "Elevenchars"
                                  << "Name";
        QTest::newRow("not a number") << jet::JetVersion::Jet4 << "Text3"
                                      << "abc"
                                      << "DeployCost";
        // 99999999999 is larger than a 32-bit Long can hold.
        QTest::newRow("out of range") << jet::JetVersion::Jet3 << "Text3"
                                      << "99999999999"
                                      << "DeployCost";
        QTest::newRow("no such date") << jet::JetVersion::Jet4 << "Text5"
                                      << "2024-02-30"
                                      << "Played";
        // A character the Jet 3 file's code page cannot store, so Name refuses it.
        QTest::newRow("not in code page")
            << jet::JetVersion::Jet3 << "Text1" << QString::fromUtf8("\u6f22") << "Name";
    }
    // A refused value blocks the move: one message naming the field, the card kept with every edit
    // still on screen, and nothing written, not even the valid Text2 edit. writePending then
    // refuses the same edits. Clearing the bad control lets the identical move write them all.
    void refusedValuesKeepTheCard() {
        QFETCH(jet::JetVersion, version);
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(QString, field);
        Rig rig(version);
        QVERIFY(rig.open("Cards"));
        rig.form->textBox("Text2").setText("edited too");
        rig.form->textBox(control.toStdString()).setText(typed);
        QVERIFY(!rig.rs().moveNext());
        QCOMPARE(rig.messages.size(), 1);
        QVERIFY2(rig.messages.first().contains(field), qPrintable(rig.messages.first()));
        // When the refused control is Text1, the position shows the typed text, because position
        // reads Text1.
        QCOMPARE(rig.position(), control == "Text1" ? "-- " + typed : QString("-- A"));
        QCOMPARE(rig.text(control.toUtf8().constData()), typed);
        QCOMPARE(rig.text("Text2"), QString("edited too"));
        QCOMPARE(rig.column("Cards", "CardText").first(), QString("A text\r\nsecond line"));
        QVERIFY(!rig.data().writePending());
        // Corrected, the same move goes through.
        rig.form->textBox(control.toStdString()).setText("");
        QVERIFY(rig.rs().moveNext());
        QCOMPARE(rig.column("Cards", "CardText").first(), QString("edited too"));
    }

    void newRowIsCurrentUntilWritten_data() { addVersions(); }
    void newRowIsCurrentUntilWritten() {
        QFETCH(jet::JetVersion, version);
        Rig rig(version);
        // The blank row begun for an empty table survives its refreshes.
        QVERIFY(rig.open("Empty"));
        // The blank row is neither at BOF nor at EOF, so the position reads "-- " and Text1
        // accepts typing even though the table has no stored row.
        QVERIFY(rig.rs().addNew());
        QVERIFY(rig.data().refresh());
        QVERIFY(rig.data().refresh());
        QCOMPARE(rig.position(), QString("-- "));
        QVERIFY(rig.form->textBox("Text1").acceptsTyping());
        typeInto(rig.form->textBox("Text1"), "First");
        rig.form->checkBox("Check2").setValue(1);
        QVERIFY(rig.rs().moveNext());  // where no row stood, the move shows the new one
        QCOMPARE(rig.position(), QString("-- First"));
        QCOMPARE(rig.column("Empty", "Name"), QStringList({"First"}));
        // Check2 set to 1 is stored as -1, and the untouched Unique is stored as False.
        QCOMPARE(rig.column("Empty", "Flag"), QStringList({"-1"}));
        QCOMPARE(rig.column("Empty", "Unique"), QStringList({"False"}));
        // An edit of the row just written reaches the same row.
        rig.form->textBox("Text3").setText("4");
        QVERIFY(rig.rs().movePrevious());
        QCOMPARE(rig.column("Empty", "DeployCost"), QStringList({"4"}));
    }

    // A new row with no edits is never written. writePending and a second addNew succeed without
    // adding anything, and the move after them leaves the empty table at "BE ". Naming the same
    // table again, or another table, drops the blank row.
    void unchangedNewRowIsNeverWritten() {
        Rig rig(jet::JetVersion::Jet4);
        QVERIFY(rig.open("Empty"));
        QVERIFY(rig.rs().addNew());
        QVERIFY(rig.data().writePending());
        QVERIFY(rig.rs().addNew());
        QVERIFY(rig.rs().moveNext());
        QCOMPARE(rig.position(), QString("BE "));
        QVERIFY(rig.rs().addNew());
        QVERIFY(rig.open("Empty"));  // named anew, the table shows as it is
        QCOMPARE(rig.position(), QString("BE "));
        QVERIFY(rig.open("Cards"));
        QVERIFY(rig.rs().addNew());
        QVERIFY(rig.open("Empty"));  // another table: the blank row is gone
        QVERIFY(!rig.rs().newRowPending());
        QCOMPARE(rig.column("Empty", "Name"), QStringList());
        QCOMPARE(rig.column("Cards", "Name"), QStringList({"A", "B", "C"}));
    }

    // A written new row: the move acts from the row current before addNew.
    void movesAfterANewRow_data() {
        QTest::addColumn<QString>("before");  // moves made before addNew
        QTest::addColumn<QString>("move");
        QTest::addColumn<QString>("after");
        // In the first three rows the move acts from B or C as before addNew; the last three show
        // that "last", and moves from BOF or EOF, land on the written row N at the table's end.
        QTest::newRow("next from B") << "next"
                                     << "next"
                                     << "-- C";
        QTest::newRow("previous from B") << "next"
                                         << "previous"
                                         << "-- A";
        QTest::newRow("first from C") << "last"
                                      << "first"
                                      << "-- A";
        QTest::newRow("last from A") << ""
                                     << "last"
                                     << "-- N";
        QTest::newRow("previous past the end") << "last next"
                                               << "previous"
                                               << "-- N";
        QTest::newRow("next before the start") << "previous"
                                               << "next"
                                               << "-- N";
    }
    // Only Name is set on the new row. The move writes it and must succeed, and the file then
    // holds N after the three stored cards.
    void movesAfterANewRow() {
        QFETCH(QString, before);
        QFETCH(QString, move);
        QFETCH(QString, after);
        Rig rig(jet::JetVersion::Jet4);
        QVERIFY(rig.open("Cards"));
        const auto step = [&](const QString& name) {
            if (name == "next") return rig.rs().moveNext();
            if (name == "previous") return rig.rs().movePrevious();
            if (name == "first") return rig.rs().moveFirst();
            return rig.rs().moveLast();
        };
        for (const QString& name : before.split(' ', Qt::SkipEmptyParts)) step(name);
        QVERIFY(rig.rs().addNew());
        QCOMPARE(rig.position(), QString("-- "));
        rig.form->textBox("Text1").setText("N");
        QVERIFY(step(move));
        QCOMPARE(rig.position(), after);
        QCOMPARE(rig.column("Cards", "Name"), QStringList({"A", "B", "C", "N"}));
    }

    // The row that stood there before addNew was deleted by another program:
    // the move goes on from the new row, at the table's end, without a word.
    void moveAfterANewRowWhoseFormerRowWasDeletedElsewhere() {
        Rig rig(jet::JetVersion::Jet4);
        QVERIFY(rig.open("Cards"));
        QVERIFY(rig.rs().moveNext());  // on B
        QVERIFY(rig.rs().addNew());
        rig.form->textBox("Text1").setText("N");
        {
            jet::DatabaseOptions options;
            options.mode = jet::OpenMode::ReadWrite;
            auto other = jet::Database::open((rig.scratch.path() / "1.mdb").string(), options);
            QVERIFY(other.isOk());
            auto cursor = (*other)->openTable("Cards");
            QVERIFY(cursor.isOk());
            QVERIFY((*cursor)->moveNext().isOk());
            // The other connection's cursor moves once from the first row, so the row it deletes
            // is B, the row current before addNew.
            QVERIFY((*other)->deleteRow("Cards", (*cursor)->rowId()).isOk());
        }
        // The rows are now A, C and N with N current, so previous from N lands on C.
        QVERIFY(rig.rs().movePrevious());
        QCOMPARE(rig.position(), QString("-- C"));
        QVERIFY2(rig.messages.isEmpty(), qPrintable(rig.messages.join("; ")));
        QCOMPARE(rig.column("Cards", "Name"), QStringList({"A", "C", "N"}));
    }

    // Another program changes or deletes a row (or leaves it alone and
    // changes another) between its showing and the player's write or delete
    // of it: the player's command goes through only on the row as shown;
    // otherwise nothing is written, the row is shown as it now is and a
    // message says why.
    void rowChangedElsewhereIsNotWrittenOver_data() {
        QTest::addColumn<QString>("other");    // what the other program does to the cards
        QTest::addColumn<QString>("command");  // "write" (edit and move) or "delete"
        QTest::addColumn<QString>("message");  // part of the message; empty: none
        QTest::addColumn<QString>("position");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("costs");
        // B is changed elsewhere while B is shown, so both commands are refused and Z is shown.
        QTest::newRow("changed, write")
            << "rename B Z"
            << "write"
            << "changed the row"
            << "-- Z" << QStringList{"A", "Z", "C"} << QStringList{"3", "", "5"};
        QTest::newRow("changed, delete")
            << "rename B Z"
            << "delete"
            << "changed the row"
            << "-- Z" << QStringList{"A", "Z", "C"} << QStringList{"3", "", "5"};
        QTest::newRow("deleted, write") << "delete B"
                                        << "write"
                                        << "deleted the row"
                                        << "-- " << QStringList{"A", "C"} << QStringList{"3", "5"};
        QTest::newRow("deleted, delete") << "delete B"
                                         << "delete"
                                         << "deleted the row"
                                         << "-- " << QStringList{"A", "C"} << QStringList{"3", "5"};
        // Only C changes, so B's write of DeployCost 9 goes through and the move back shows B.
        QTest::newRow("other row changed, write")
            << "rename C Z"
            << "write"
            << ""
            << "-- B" << QStringList{"A", "B", "Z"} << QStringList{"3", "9", "5"};
        // B is deleted, leaving A and the renamed C; the position is not compared, because after a
        // successful delete the test has already moved on.
        QTest::newRow("other row changed, delete")
            << "rename C Z"
            << "delete"
            << ""
            << "-- " << QStringList{"A", "Z"} << QStringList{"3", "5"};
    }
    // While B is shown, a second read-write connection renames or deletes the row named in
    // `other`. Then the form writes Text3 through a move, or deletes the current row. The result,
    // the message, the shown position and the stored Name and DeployCost columns must all match
    // the data row.
    void rowChangedElsewhereIsNotWrittenOver() {
        QFETCH(QString, other);
        QFETCH(QString, command);
        QFETCH(QString, message);
        QFETCH(QString, position);
        QFETCH(QStringList, names);
        QFETCH(QStringList, costs);
        Rig rig(jet::JetVersion::Jet4);
        QVERIFY(rig.open("Cards"));
        QVERIFY(rig.rs().moveNext());  // on B
        {
            const QStringList words = other.split(' ');
            jet::DatabaseOptions options;
            options.mode = jet::OpenMode::ReadWrite;
            auto db = jet::Database::open((rig.scratch.path() / "1.mdb").string(), options);
            QVERIFY(db.isOk());
            auto cursor = (*db)->openTable("Cards");
            QVERIFY(cursor.isOk());
            // Scans in storage order for the row whose Name equals the second word; std::get
            // throws if that column holds anything but text.
            while ((*cursor)->hasRow() &&
                   std::get<std::string>(*(*cursor)->value("Name")) != words[1].toStdString()) {
                QVERIFY((*cursor)->moveNext().isOk());
            }
            const jet::RowId row = (*cursor)->rowId();
            if (words[0] == "rename") {
                QVERIFY((*db)->updateRow("Cards", row, {{"Name", words[2].toStdString()}}));
            } else {
                QVERIFY((*db)->deleteRow("Cards", row));
            }
        }
        bool done = false;
        if (command == "write") {
            rig.form->textBox("Text3").setText("9");
            done = rig.rs().moveNext();
            if (done) QVERIFY(rig.rs().movePrevious());  // back where the player was
        } else {
            done = rig.rs().deleteCurrent();
            if (done) QVERIFY(rig.rs().moveNext());  // past the deleted row
        }
        QCOMPARE(done, message.isEmpty());
        if (message.isEmpty()) {
            QVERIFY2(rig.messages.isEmpty(), qPrintable(rig.messages.join("; ")));
        } else {
            QCOMPARE(rig.messages.size(), 1);
            QVERIFY2(rig.messages[0].contains("another program " + message),
                     qPrintable(rig.messages[0]));
        }
        // The position is compared only for writes or refused commands; after a successful delete
        // the test has already moved past the deleted row.
        if (command == "write" || !message.isEmpty()) QCOMPARE(rig.position(), position);
        QCOMPARE(rig.column("Cards", "Name"), names);
        QCOMPARE(rig.column("Cards", "DeployCost"), costs);
    }

    void addNewTwiceAndDeleteThePendingRow() {
        Rig rig(jet::JetVersion::Jet4);
        QVERIFY(rig.open("Cards"));
        rig.rs().moveNext();
        rig.form->textBox("Text1").setText("B2");
        // The move away from B by addNew writes the edited name, and the second addNew writes X
        // before starting Y.
        QVERIFY(rig.rs().addNew());  // leaving B writes it
        rig.form->textBox("Text1").setText("X");
        QVERIFY(rig.rs().addNew());  // the first new row is written, another begun
        rig.form->textBox("Text1").setText("Y");
        QVERIFY(rig.rs().deleteCurrent());  // never written: dropped
        // Y was never written, so deleting it drops it and the form shows A.
        QCOMPARE(rig.position(), QString("-- A"));
        QVERIFY(rig.data().refresh());
        QCOMPARE(rig.column("Cards", "Name"), QStringList({"A", "B2", "C", "X"}));
    }

    void deleteRemovesTheCurrentRow_data() { addVersions(); }
    // An edit pending on B is discarded with the row instead of being written. After the refresh
    // the form shows A, and A and C remain. On the one-row table a delete leaves BE, and another
    // delete returns false.
    void deleteRemovesTheCurrentRow() {
        QFETCH(jet::JetVersion, version);
        Rig rig(version);
        QVERIFY(rig.open("Cards"));
        rig.rs().moveNext();
        rig.form->textBox("Text1").setText("edited");  // deleted with its row, not written
        QVERIFY(rig.rs().deleteCurrent());
        QVERIFY(rig.data().refresh());
        QCOMPARE(rig.position(), QString("-- A"));
        QCOMPARE(rig.column("Cards", "Name"), QStringList({"A", "C"}));
        QVERIFY(rig.open("One"));
        QVERIFY(rig.rs().deleteCurrent());
        QVERIFY(rig.data().refresh());
        QCOMPARE(rig.position(), QString("BE "));
        QCOMPARE(rig.column("One", "Name"), QStringList());
        QVERIFY(!rig.rs().deleteCurrent());  // no current row: nothing happens
    }

    // At EOF every bound control is blank and refuses input, so typed text is lost, while the
    // unbound Text7 still accepts typing. Back on C, "kept" replaces its name and is written by
    // moveFirst.
    void noCurrentRowRefusesTyping() {
        Rig rig(jet::JetVersion::Jet4);
        QVERIFY(rig.open("Cards"));
        rig.rs().moveLast();
        rig.rs().moveNext();
        for (const auto& [control, field] : kBindings) {
            if (rig.form->find(control)->kind() == ControlKind::TextBox) {
                QCOMPARE(rig.text(control), QString());
                QVERIFY(!rig.form->textBox(control).acceptsTyping());
            } else {
                QCOMPARE(rig.form->checkBox(control).value(), 0);
                QVERIFY(!rig.form->checkBox(control).acceptsClicks());
            }
        }
        typeInto(rig.form->textBox("Text1"), "lost");
        QCOMPARE(rig.text("Text1"), QString());
        QVERIFY(rig.form->textBox("Text7").acceptsTyping());  // unbound
        rig.rs().movePrevious();
        QVERIFY(rig.form->textBox("Text1").acceptsTyping());
        typeInto(rig.form->textBox("Text1"), "kept");
        rig.rs().moveFirst();
        QCOMPARE(rig.column("Cards", "Name"), QStringList({"A", "B", "kept"}));
    }

    // Three failures in turn. A missing file gives a message with the quoted name and the working
    // folder in native separators, and no recordset. A missing table gives the same with its
    // quoted name. A missing field still opens, but the message names both field and table, the
    // binding is cleared, and the other bindings keep writing without further messages.
    void missingFileTableAndField() {
        Rig rig(jet::JetVersion::Jet4);
        rig.data().setDatabaseName("2.mdb");
        QVERIFY(!rig.open("Cards"));
        QVERIFY(rig.data().recordset() == nullptr);
        QCOMPARE(rig.messages.size(), 1);
        QVERIFY(rig.messages.last().contains("\"2.mdb\""));
        QVERIFY(rig.messages.last().contains(QDir::toNativeSeparators(QDir::currentPath())));

        rig.data().setDatabaseName("1.mdb");
        QVERIFY(!rig.open("VorrsOrsk"));
        QCOMPARE(rig.messages.size(), 2);
        QVERIFY(rig.messages.last().contains("\"VorrsOrsk\""));
        QVERIFY(rig.data().recordset() == nullptr);

        rig.setDataField("Text3", "Bogus");
        QVERIFY(rig.open("Cards"));
        QCOMPARE(rig.messages.size(), 3);
        QVERIFY(rig.messages.last().contains("\"Bogus\""));
        QVERIFY(rig.messages.last().contains("\"Cards\""));
        QCOMPARE(rig.form->textBox("Text3").dataField(), QString());
        rig.form->textBox("Text1").setText("A2");
        QVERIFY(rig.rs().moveNext());
        QCOMPARE(rig.column("Cards", "Name"), QStringList({"A2", "B", "C"}));
        QCOMPARE(rig.messages.size(), 3);
    }

    // A file deleted or replaced meanwhile: the edits stay on screen, unsaved.
    void vanishedFileRefusesWrites_data() {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("deleted") << false;
        QTest::newRow("replaced") << true;
    }
    // The file is moved away and, in one case, replaced at the same path by a fresh card file. The
    // write and the delete are each refused with a message, two in all, while A2 stays on screen
    // and the moved file still holds A, B and C.
    void vanishedFileRefusesWrites() {
        QFETCH(bool, replaced);
        Rig rig(jet::JetVersion::Jet4);
        QVERIFY(rig.open("Cards"));
        const std::filesystem::path file = rig.scratch.path() / "1.mdb";
        std::filesystem::rename(file, rig.scratch.path() / "moved.mdb");
        if (replaced) makeCardFile(file, jet::JetVersion::Jet4);
        rig.form->textBox("Text1").setText("A2");
        QVERIFY(!rig.rs().moveNext());
        QVERIFY(!rig.rs().deleteCurrent());
        QCOMPARE(rig.messages.size(), 2);
        QVERIFY(rig.messages.first().contains("\"1.mdb\""));
        QCOMPARE(rig.position(), QString("-- A2"));
        QCOMPARE(columnTexts(rig.scratch.path() / "moved.mdb", "Cards", "Name"),
                 QStringList({"A", "B", "C"}));
    }

    // Display values set while a control was unbound are never taken for typing.
    void rebindingWritesNothing() {
        // Text set while Text1 is unbound is not taken as an edit after rebinding, so the refresh
        // and the move leave the stored names unchanged.
        Rig rig(jet::JetVersion::Jet4);
        QVERIFY(rig.open("Cards"));
        rig.form->textBox("Text1").setDataField({});
        rig.form->textBox("Text1").setText(" ");
        rig.form->textBox("Text1").setDataField("Name");
        QVERIFY(rig.data().refresh());
        QVERIFY(rig.rs().moveNext());
        QCOMPARE(rig.column("Cards", "Name"), QStringList({"A", "B", "C"}));
    }

    // Built without bindings so that field and table names can be given in other letter cases;
    // reading, writing and the absence of messages all show that case is ignored.
    void namesMatchWithoutLetterCase() {
        Rig rig(jet::JetVersion::Jet3, false);
        rig.setDataField("Text1", "NAME");
        rig.setDataField("Check1", "unique");
        QVERIFY(rig.open("cArDs"));
        QCOMPARE(rig.position(), QString("-- A"));
        QCOMPARE(rig.form->checkBox("Check1").value(), 1);
        rig.form->textBox("Text1").setText("a");
        QVERIFY(rig.rs().moveNext());
        QCOMPARE(rig.column("Cards", "Name"), QStringList({"a", "B", "C"}));
        QVERIFY(rig.messages.isEmpty());
    }

    // The other connection renames the first card, and refresh alone brings the new name onto the
    // form.
    void refreshReadsChangesMadeElsewhere() {
        Rig rig(jet::JetVersion::Jet4);
        QVERIFY(rig.open("Cards"));
        {
            jet::DatabaseOptions options;
            options.mode = jet::OpenMode::ReadWrite;
            auto other = jet::Database::open((rig.scratch.path() / "1.mdb").string(), options);
            QVERIFY(other.isOk());
            auto cursor = (*other)->openTable("Cards");
            QVERIFY(cursor.isOk());
            QVERIFY((*other)->updateRow("Cards", (*cursor)->rowId(), {{"Name", std::string("Z")}}));
        }
        QVERIFY(rig.data().refresh());
        QCOMPARE(rig.position(), QString("-- Z"));
    }

    // writePending writes the shown row without moving. On a new row it inserts the row and clears
    // newRowPending, and later edits then update that same row instead of adding another.
    void writePendingWritesWithoutMoving() {
        Rig rig(jet::JetVersion::Jet4);
        QVERIFY(rig.open("Cards"));
        rig.rs().moveNext();
        rig.form->textBox("Text1").setText("B2");
        QVERIFY(rig.data().writePending());
        QCOMPARE(rig.position(), QString("-- B2"));
        QCOMPARE(rig.column("Cards", "Name"), QStringList({"A", "B2", "C"}));
        QVERIFY(rig.rs().addNew());
        rig.form->textBox("Text1").setText("N");
        QVERIFY(rig.data().writePending());
        QVERIFY(!rig.rs().newRowPending());
        rig.form->textBox("Text3").setText("9");  // the written new row takes further edits
        QVERIFY(rig.data().writePending());
        QCOMPARE(rig.column("Cards", "Name"), QStringList({"A", "B2", "C", "N"}));
        QCOMPARE(rig.column("Cards", "DeployCost"), QStringList({"3", "", "5", "9"}));
    }

    // The query-close handler is asked each time the window is closed. Returning false keeps Form2
    // loaded, and returning true lets the runtime unload it.
    void closeBoxCanBeRefused() {
        Rig rig(jet::JetVersion::Jet4, false);
        bool allow = false;
        int asked = 0;
        rig.form->onQueryClose([&] {
            ++asked;
            return allow;
        });
        rig.form->setVisible(true);
        rig.form->window()->close();
        QCOMPARE(asked, 1);
        QVERIFY(rig.runtime.isLoaded("Form2"));
        allow = true;
        rig.form->window()->close();
        QCOMPARE(asked, 2);
        QVERIFY(!rig.runtime.isLoaded("Form2"));
    }
};

// QTEST_MAIN creates the application object the widgets need and runs each private slot as a test.
QTEST_MAIN(DataControlTest)
#include "data_control_test.moc"
